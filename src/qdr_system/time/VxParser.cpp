// VxParser.cpp - the free-text date and time reader: the word trie, the
// translated vocabulary, the token scan and the state machine over tokens.
#include "qdr_system/time/VxParser.h"

#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/memory/CVxAlloc.h"
#include "time/DateTimeInternal.h"

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

using namespace qdr_time;

struct CVxParser::Node {
  uint32_t child[256];
  uint32_t wordClass;
  uint32_t index;
};
static_assert(sizeof(uint32_t) * 258 == 1032, "a node is 258 words");

CVxParser::CVxParser()
    : m_count(1),
      m_nodes(static_cast<Node*>(CVxAlloc::Alloc(CVxAlloc::kZeroFill, sizeof(Node) * kNodeCount, 16))) {}

CVxParser::~CVxParser() { CVxAlloc::Free(m_nodes); }

int CVxParser::Reset() {
  if (m_nodes) std::memset(m_nodes, 0, sizeof(Node) * m_count);
  m_count = 1;
  return VX_OK;
}

int CVxParser::AddWord(const char* word, unsigned wordClass, unsigned index) {
  if (!word || !m_nodes) return VX_E_BADARG;
  // Count the new nodes first, so that a word that does not fit leaves the
  // trie as it was.
  uint32_t node = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(word);
  std::size_t i = 0;
  for (; bytes[i] && m_nodes[node].child[bytes[i]]; ++i) node = m_nodes[node].child[bytes[i]];
  if (std::strlen(word) - i > kNodeCount - m_count) {
    DiagAssertW(u"m_count < kNodeCount", u"word trie full", __FILE__, __LINE__);
    return VX_E_OUTOFMEMORY;
  }
  for (; bytes[i]; ++i) {
    m_nodes[node].child[bytes[i]] = m_count;
    node = m_count++;
  }
  m_nodes[node].wordClass = wordClass;
  if (index == UINT_MAX) {
    ++m_nodes[node].index;
  } else {
    m_nodes[node].index = index;
  }
  return VX_OK;
}

unsigned CVxParser::Lookup(const char* text, unsigned* length, unsigned* indexPlusOne) const {
  if (!text || !length) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  uint32_t node = 0;
  unsigned read = 0;
  bool numberMode = false, allDigits = true;
  while (bytes[read]) {
    const unsigned char c = bytes[read];
    const bool digit = c >= '0' && c <= '9';
    if (numberMode) {
      if (!digit) break;
      ++read;
      continue;
    }
    const uint32_t child = m_nodes ? m_nodes[node].child[c] : 0;
    if (child) {
      node = child;
      allDigits = allDigits && digit;
      ++read;
    } else if (digit && allDigits) {
      numberMode = true;
      ++read;
    } else {
      break;
    }
  }
  *length = read;
  if (numberMode || (read > 0 && allDigits)) {
    if (indexPlusOne) *indexPlusOne = 0;
    return kNumber;
  }
  if (indexPlusOne) *indexPlusOne = m_nodes ? m_nodes[node].index + 1 : 1;
  return m_nodes ? m_nodes[node].wordClass : 0;
}

namespace {

constexpr const char* kTranslationUnit = "time\\VxParser";

enum TokenClass : int {
  kNumberToken = -1,
  kEnd = -2,
  kWeekDayToken = 1,
  kMonthToken = 2,
  kAmPm = 3,
  kPeriod = 4,
  kColon = 5,
  kSlash = 6,
  kHyphen = 7,
  kComma = 8
};

struct Token {
  int cls;
  int value;
  unsigned start;
  unsigned length;
};

constexpr int kMaxTokens = 15;

// The translated words of the vocabulary, cut to their buffer sizes, in the
// order they are entered: week days, their short forms, months, their short
// forms, "am", "pm".
constexpr std::size_t kTranslatedWords = 7 + 7 + 12 + 12 + 2;
using WordList = std::array<std::string, kTranslatedWords>;

WordList translatedWords() {
  static const char16_t* const kWords[kTranslatedWords] = {
      u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday", u"sunday",
      u"mon", u"tue", u"wed", u"thu", u"fri", u"sat", u"sun",
      u"january", u"february", u"march", u"april", u"may", u"june",
      u"july", u"august", u"september", u"october", u"november", u"december",
      u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul", u"aug", u"sep", u"oct", u"nov", u"dec",
      u"am", u"pm"};
  WordList words;
  for (std::size_t i = 0; i < kTranslatedWords; ++i) {
    const std::size_t size = i < 7 || (i >= 14 && i < 26) ? 15 : (i < 38 ? 5 : 10);
    char buffer[16] = {};
    CVxStringW(VX_GetTranslation(kWords[i], kTranslationUnit)).CopyToBufferA(buffer, static_cast<__int64>(size));
    words[i] = buffer;
  }
  return words;
}

// The trie of one word list. Built once per list: the same words give the
// same trie, so a change of languages or catalogs builds a new one.
struct Vocabulary {
  WordList words;
  CVxParser parser;
};

void buildVocabulary(Vocabulary& vocabulary) {
  CVxParser& parser = vocabulary.parser;
  const WordList& w = vocabulary.words;
  for (unsigned i = 0; i < 7; ++i) parser.AddWord(w[i].c_str(), kWeekDayToken, i);
  for (unsigned i = 0; i < 7; ++i) parser.AddWord(w[7 + i].c_str(), kWeekDayToken, i);
  for (unsigned i = 0; i < 12; ++i) parser.AddWord(w[14 + i].c_str(), kMonthToken, i);
  for (unsigned i = 0; i < 12; ++i) parser.AddWord(w[26 + i].c_str(), kMonthToken, i);
  parser.AddWord(w[38].c_str(), kAmPm, 0);
  parser.AddWord(w[39].c_str(), kAmPm, 1);
  for (const char* suffix : {".", "st", "nd", "rd", "th"}) parser.AddWord(suffix, kPeriod, 0);
  parser.AddWord(":", kColon, 0);
  parser.AddWord("/", kSlash, 0);
  parser.AddWord("-", kHyphen, 0);
  parser.AddWord(",", kComma, 0);
}

// The vocabulary of the current translations; read-only once built, shared
// by the threads that parse with the same words.
std::shared_ptr<const Vocabulary> currentVocabulary() {
  struct Cache {
    std::mutex lock;
    std::shared_ptr<const Vocabulary> last;
  };
  static Cache* const cache = new Cache;  // lives to the end of the process
  WordList words = translatedWords();
  {
    std::lock_guard<std::mutex> guard(cache->lock);
    if (cache->last && cache->last->words == words) return cache->last;
  }
  auto fresh = std::make_shared<Vocabulary>();
  fresh->words = std::move(words);
  buildVocabulary(*fresh);
  std::lock_guard<std::mutex> guard(cache->lock);
  cache->last = fresh;
  return fresh;
}

// The leading digits, saturated at INT_MAX.
int readNumber(const char* text) {
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

int scanTokens(const CVxParser& parser, const char* text, Token* tokens) {
  const std::size_t size = std::strlen(text);
  std::size_t pos = 0;
  int count = 0;
  while (pos < size && count < kMaxTokens) {
    unsigned length = 0, indexPlusOne = 0;
    const unsigned cls = parser.Lookup(text + pos, &length, &indexPlusOne);
    if (cls == 0) {
      ++pos;
      continue;
    }
    const int tokenClass = cls == CVxParser::kNumber ? kNumberToken : static_cast<int>(cls);
    tokens[count++] = {tokenClass, tokenClass == kNumberToken ? readNumber(text + pos) : static_cast<int>(indexPlusOne),
                       static_cast<unsigned>(pos), length};
    pos += length;
  }
  tokens[count] = {kEnd, 0, static_cast<unsigned>(pos), 0};
  return count;
}

// The fields the machine sets; they are applied together at the end.
struct Pending {
  bool day = false, month = false, year = false, hour = false, minute = false, second = false;
  int dayValue = 0, monthValue = 0, yearValue = 0, hourValue = 0, minuteValue = 0, secondValue = 0;
  void setDay(int v) { day = true, dayValue = v; }
  void setMonth(int v) { month = true, monthValue = v; }
  void setYear(int v) { year = true, yearValue = v; }
  void setHour(int v) { hour = true, hourValue = v; }
};

// The fields over today's date; false when they form no date.
bool applyFields(const Pending& p, bool timeOnly, CVxDateTime& dateTime) {
  const CVxDateTime::Tm today = CVxDateTime::Today().GetTm();
  if (today.mon == CVxDateTime::Inv_Month) return false;
  const int year = p.year ? p.yearValue : today.year;
  const int month = p.month ? p.monthValue - 1 : today.mon;
  int day = p.day ? p.dayValue : today.mday;
  // Any year the value holds is taken, as SetYear takes it; one beyond it is
  // refused with Set's report.
  if (month < 0 || month > 11 || year < 0) return false;
  // A time alone keeps today's day in the marker year 9999, as far as it has it.
  if (timeOnly && !p.day && day > monthLength(year, month)) day = monthLength(year, month);
  const int hour = p.hour ? p.hourValue : 0, minute = p.minute ? p.minuteValue : 0,
            second = p.second ? p.secondValue : 0;
  if (day < 1 || day > monthLength(year, month) || hour > 23 || minute > 59 || second > 59) return false;
  int64_t value = 0;
  if (!localFieldsToValue(static_cast<unsigned>(day), month, year, static_cast<unsigned>(hour),
                          static_cast<unsigned>(minute), static_cast<unsigned>(second), 0, value))
    return false;
  dateTime.SetValue(value);
  return true;
}

// The bytes used: the end of the last consumed token (its start for a
// separator); the tokens the machine did not consume do not count.
int bytesUsed(const Token* tokens, int consumed) {
  int used = 0;
  for (int k = 0; k < consumed && tokens[k].cls != kEnd; ++k) {
    const Token& t = tokens[k];
    used = static_cast<int>(t.cls >= kPeriod && t.cls <= kComma ? t.start : t.start + t.length);
  }
  return used;
}

}  // namespace

int VX_ParseDateTime(const char* text, CVxDateTime* dateTime) {
  if (!text || !dateTime) return -1;
  *dateTime = CVxDateTime::Today();

  const std::shared_ptr<const Vocabulary> vocabulary = currentVocabulary();
  // The tokens, the end marker, and one more end marker: a state that a
  // consumed end marker leads to looks at the token after it.
  Token t[kMaxTokens + 2];
  for (Token& token : t) token = {kEnd, 0, 0, 0};
  scanTokens(vocabulary->parser, text, t);

  Pending f;
  bool timeOnly = false, namedMonth = false, monthValid = false;
  int state = 0, i = 0;
  const auto value = [&t, &i](int back) { return t[i - back].value; };
  const auto finish = [&]() { return applyFields(f, timeOnly, *dateTime) ? bytesUsed(t, i) : -1; };
  const auto fail = [&]() {
    // The fields read so far stay, when they form a date.
    applyFields(f, timeOnly, *dateTime);
    return -1;
  };
  for (int steps = 0; steps < 64; ++steps) {
    const int c = t[i].cls;
    const auto go = [&](int next) {
      ++i;
      state = next;
    };
    switch (state) {
      case 0:
        if (c == kNumberToken) go(1);
        else if (c == kWeekDayToken) go(2);
        else if (c == kMonthToken) go(3);
        else return fail();
        break;
      case 1:
        if (c == kEnd || c == kWeekDayToken || c == kAmPm || c == kComma) go(7);
        else if (c == kNumberToken) go(6);
        else if (c == kMonthToken) {
          f.setDay(value(1));
          f.setMonth(t[i].value);
          namedMonth = true;
          go(11);
        } else if (c == kPeriod) go(4);
        else if (c == kColon) {
          f.setYear(9999);
          timeOnly = true;
          go(23);
        } else if (c == kSlash) go(11);
        else if (c == kHyphen) go(5);
        else return fail();
        break;
      case 2:
        if (c == kNumberToken) go(1);
        else if (c == kComma) go(8);
        else return fail();
        break;
      case 3:
        f.setMonth(value(1));
        if (c == kEnd) go(10);
        else if (c == kNumberToken) go(9);
        else return fail();
        break;
      case 4:
        if (c == kNumberToken) go(12);
        else if (c == kMonthToken) {
          f.setMonth(t[i].value);
          go(13);
        } else return fail();
        break;
      case 5:
        if (c == kNumberToken) go(17);
        else return fail();
        break;
      case 6:
        if (c == kEnd) go(18);
        else if (c == kNumberToken) {
          const int a = value(1), b = value(2);
          const int day = a > 13 ? a : b, month = a > 13 ? b : a;
          if (day >= 31 || month >= 13) return fail();
          f.setDay(day);
          f.setMonth(month);
          go(15);
        } else return fail();
        break;
      case 7: {
        const int n = value(2);
        if (n < 24) {
          f.setHour(n);
        } else {
          f.setYear(n);
          f.setMonth(1);
          f.setDay(1);
        }
        return finish();
      }
      case 8:
        if (c == kNumberToken) go(1);
        else if (c == kMonthToken) go(3);
        else return fail();
        break;
      case 9:
        if (c == kEnd) go(19);
        else if (c == kComma) go(20);
        else return fail();
        break;
      case 10:
      case 16:
        return finish();
      case 11:
        if (c == kNumberToken) go(21);
        else return fail();
        break;
      case 12:
        if (value(3) >= 32) return fail();
        f.setDay(value(3));
        if (c == kPeriod) go(14);
        else return fail();
        break;
      case 13:
        if (value(3) >= 32 || value(1) >= 13) return fail();
        f.setDay(value(3));
        f.setMonth(value(1));
        if (c == kEnd) go(16);
        else if (c == kNumberToken) go(15);
        else if (c == kPeriod) go(14);
        else return fail();
        break;
      case 14:
        if (value(2) >= 13) return fail();
        f.setMonth(value(2));
        if (c == kEnd) go(16);
        else if (c == kNumberToken) go(15);
        else return fail();
        break;
      case 15:
        f.setYear(value(1));
        if (c == kEnd) go(10);
        else if (c == kNumberToken) go(22);
        else return fail();
        break;
      case 17:
        if (c == kEnd) go(24);
        else if (c == kHyphen) go(25);
        else return fail();
        break;
      case 18:
        if (value(3) >= 13) return fail();
        f.setMonth(value(3));
        f.setYear(value(2));
        return finish();
      case 19:
        if (value(2) >= 32) return fail();
        f.setDay(value(2));
        return finish();
      case 20:
        if (value(2) >= 32) return fail();
        f.setDay(value(2));
        if (c == kNumberToken) go(26);
        else return fail();
        break;
      case 21:
        // A number, a month name and a number keep the named month.
        monthValid = namedMonth || value(3) < 13;
        if (!namedMonth && monthValid) f.setMonth(value(3));
        if (c == kEnd && monthValid) go(27);
        else if (c == kSlash && !namedMonth) go(monthValid ? 28 : 34);
        else return fail();
        break;
      case 22:
        if (c == kColon) go(23);
        else return fail();
        break;
      case 23:
        if (value(2) >= 24) return fail();
        f.setHour(value(2));
        if (c == kNumberToken) go(29);
        else return fail();
        break;
      case 24: {
        const int a = value(2), b = value(4);
        const int day = a <= 12 ? b : a, month = a <= 12 ? a : b;
        if (month >= 13) return fail();
        f.setDay(day);
        f.setMonth(month);
        return finish();
      }
      case 25:
      case 34:
        if (value(2) >= 13) return fail();
        f.setMonth(value(2));
        f.setYear(value(4));
        if (c == kNumberToken) go(30);
        else return fail();
        break;
      case 26:
        f.setYear(value(1));
        if (c == kEnd) go(10);
        else return fail();
        break;
      case 27:
        f.setYear(value(2));
        return finish();
      case 28:
        if (value(2) >= 32) return fail();
        f.setDay(value(2));
        if (c == kNumberToken) go(15);
        else return fail();
        break;
      case 29:
        if (value(1) >= 60) return fail();
        f.minute = true, f.minuteValue = value(1);
        if (c == kEnd) go(10);
        else if (c == kAmPm) go(31);
        else if (c == kColon) go(32);
        else return fail();
        break;
      case 30:
        if (value(1) >= 32) return fail();
        f.setDay(value(1));
        if (c == kEnd) go(10);
        else return fail();
        break;
      case 31: {
        // 12 am is midnight, 12 pm noon; pm adds 12 to the hours 1 to 11.
        const int h = f.hour ? f.hourValue : 0;
        if (value(1) == 2) {
          if (h > 12) return fail();
          f.setHour(h == 12 ? 12 : h + 12);
        } else if (h == 12) {
          f.setHour(0);
        }
        if (c == kEnd) go(10);
        else return fail();
        break;
      }
      case 32:
        if (c == kNumberToken) go(33);
        else return fail();
        break;
      case 33:
        if (value(1) >= 60) return fail();
        f.second = true, f.secondValue = value(1);
        if (c == kEnd) go(10);
        else if (c == kAmPm) go(31);
        else return fail();
        break;
      default:
        return fail();
    }
  }
  return fail();
}
