// VxParser.cpp - the free-text date and time reader: the word trie, the
// translated vocabulary, the token scan and the state machine over tokens.
#include "qdr_system/time/VxParser.h"

#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/memory/CVxAlloc.h"
#include "time/DateTimeInternal.h"

#include <array>
#include <initializer_list>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>

using namespace qdr_internal::datetime;

struct CVxParser::Node {
  uint32_t child[256];
  uint32_t wordClass;
  uint32_t index;
};
static_assert(sizeof(uint32_t) * 258 == 1032, "a node is 258 words");

CVxParser::CVxParser()
    : m_count(1), m_nodes(static_cast<Node*>(CVxAlloc::Alloc(CVxAlloc::kZeroFill, sizeof(Node) * kNodeCount, 16))) {}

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
    VX_REPORT(u"m_count < kNodeCount", u"word trie full");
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
  unsigned offset;
  unsigned length;
};

constexpr int kMaxTokens = 15;

// --- the vocabulary -------------------------------------------------------------------

// The translated words, list by list, each list with the byte buffer its
// translations are cut to (the buffer less one byte) and the class its words
// carry; a word's index is its place in its list.
constexpr const char16_t* kWeekDayNames[] = {u"monday", u"tuesday",  u"wednesday", u"thursday",
                                             u"friday", u"saturday", u"sunday"};
constexpr const char16_t* kWeekDayShortNames[] = {u"mon", u"tue", u"wed", u"thu", u"fri", u"sat", u"sun"};
constexpr const char16_t* kMonthNames[] = {u"january", u"february", u"march",     u"april",   u"may",      u"june",
                                           u"july",    u"august",   u"september", u"october", u"november", u"december"};
constexpr const char16_t* kMonthShortNames[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
constexpr const char16_t* kAmPmWords[] = {u"am", u"pm"};

struct WordSpan {
  std::span<const char16_t* const> words;
  std::size_t bufferSize;
  int tokenClass;
};
constexpr WordSpan kTranslatedSpans[] = {{kWeekDayNames, 15, kWeekDayToken},
                                         {kWeekDayShortNames, 5, kWeekDayToken},
                                         {kMonthNames, 15, kMonthToken},
                                         {kMonthShortNames, 5, kMonthToken},
                                         {kAmPmWords, 10, kAmPm}};
constexpr std::size_t kLargestWordBuffer = 15;

constexpr std::size_t translatedWordCount() {
  std::size_t count = 0;
  for (const WordSpan& span : kTranslatedSpans) count += span.words.size();
  return count;
}

// The untranslated words: the period and the English ordinal suffixes, then
// the separators, each with index 0.
constexpr const char* kPeriodWords[] = {".", "st", "nd", "rd", "th"};
constexpr struct {
  const char* word;
  int tokenClass;
} kSeparatorWords[] = {{":", kColon}, {"/", kSlash}, {"-", kHyphen}, {",", kComma}};

// The translations of the lists, in their order, as the trie takes them.
using WordList = std::array<std::string, translatedWordCount()>;

WordList translatedWords() {
  WordList words;
  std::size_t k = 0;
  for (const WordSpan& span : kTranslatedSpans) {
    for (const char16_t* word : span.words) {
      char buffer[kLargestWordBuffer + 1] = {};
      CVxStringW(VX_GetTranslation(word, kTranslationUnit))
          .CopyToBufferA(buffer, static_cast<__int64>(span.bufferSize));
      words[k++] = buffer;
    }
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
  std::size_t k = 0;
  for (const WordSpan& span : kTranslatedSpans) {
    for (unsigned index = 0; index < span.words.size(); ++index)
      parser.AddWord(vocabulary.words[k++].c_str(), static_cast<unsigned>(span.tokenClass), index);
  }
  for (const char* word : kPeriodWords) parser.AddWord(word, kPeriod, 0);
  for (const auto& separator : kSeparatorWords) parser.AddWord(separator.word, separator.tokenClass, 0);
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

// --- tokens ---------------------------------------------------------------------------

// The leading digits, saturated at INT_MAX.
int readNumber(const char* text) { return static_cast<int>(readDigits(text, INT_MAX).value); }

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

// --- the fields -----------------------------------------------------------------------

// The fields the machine sets; they are applied together at the end.
struct Pending {
  bool day = false, month = false, year = false, hour = false, minute = false, second = false;
  int dayValue = 0, monthValue = 0, yearValue = 0, hourValue = 0, minuteValue = 0, secondValue = 0;
  void setDay(int v) { day = true, dayValue = v; }
  void setMonth(int v) { month = true, monthValue = v; }
  void setYear(int v) { year = true, yearValue = v; }
  void setHour(int v) { hour = true, hourValue = v; }
  void setMinute(int v) { minute = true, minuteValue = v; }
  void setSecond(int v) { second = true, secondValue = v; }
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
    used = static_cast<int>(t.cls >= kPeriod && t.cls <= kComma ? t.offset : t.offset + t.length);
  }
  return used;
}

// --- the machine ----------------------------------------------------------------------

// The states, named by what has been read (N a number, M a month name, W a
// week day). Finished and Failed end the walk.
enum class ParseState {
  Start,
  N,                 // 5
  W,                 // monday
  M,                 // march
  NPeriod,           // 5.
  NHyphen,           // 2021-
  NN,                // 5 3
  LoneN,             // 5 (then the end, a week day, am/pm or a comma): an hour or a year
  WComma,            // monday,
  MN,                // march 5
  NSlash,            // 3/   or   5 march
  NPeriodN,          // 5.3
  NPeriodM,          // 5. march
  DayMonthPeriod,    // 5.3.
  DateYear,          // a day, a month and now the year
  NHyphenN,          // 2021-03   or   5-3
  NNEnd,             // 3 2021: month and year
  MNEnd,             // march 5: the day
  MNComma,           // march 5,
  NSlashN,           // 3/5   or   2021/3
  DateHour,          // a date and a number: the hour comes
  HourColon,         // 10:
  NHyphenNEnd,       // 5-3: day and month in either order
  YearMonthHyphen,   // 2021-03-
  MNCommaYear,       // march 5, 2021
  MonthSlashYear,    // 3/2021
  MonthDaySlash,     // 3/5/
  HourMinute,        // 10:30
  YearMonthDay,      // 2021-03-05   or   2021/3/5
  AmPm,              // 10:30 pm
  HourMinuteColon,   // 10:30:
  HourMinuteSecond,  // 10:30:15
  YearMonthSlash,    // 2021/3/
  Finished,
  Failed
};

struct Edge {
  int tokenClass;
  ParseState next;
};

// The tokens, the one under examination and what the walk has set.
struct Machine {
  explicit Machine(const Token* t) : tokens(t) {}

  const Token* tokens;
  int i = 0;
  Pending fields;
  bool timeOnly = false;    // a time alone: the year is the marker 9999
  bool namedMonth = false;  // a number and a month name began the text

  int current() const { return tokens[i].cls; }
  int currentValue() const { return tokens[i].value; }
  // The value of the token consumed `n` steps back (1: the last one).
  int valueBack(int n) const { return tokens[i - n].value; }
  // Sets a field from the token `n` steps back.
  void takeField(void (Pending::*set)(int), int n) { (fields.*set)(valueBack(n)); }
  // The same for a field with a bound; false (the walk fails, the field
  // stays) when the value is not below it.
  bool takeBelow(void (Pending::*set)(int), int n, int bound) {
    if (valueBack(n) >= bound) return false;
    takeField(set, n);
    return true;
  }
  // Consumes the current token along its edge; Failed when it has none.
  ParseState follow(std::initializer_list<Edge> edges) {
    for (const Edge& edge : edges) {
      if (edge.tokenClass == tokens[i].cls) {
        ++i;
        return edge.next;
      }
    }
    return ParseState::Failed;
  }
};

// The bounds of the fields the states take (a value must lie below them).
constexpr int kDayBound = 32, kMonthBound = 13, kHourBound = 24, kMinuteBound = 60;

// One function a state: its entry action, then the current token chooses
// the edge. A value beyond a state's bound fails the walk.
ParseState atStart(Machine& m) {
  return m.follow({{kNumberToken, ParseState::N}, {kWeekDayToken, ParseState::W}, {kMonthToken, ParseState::M}});
}

ParseState afterNumber(Machine& m) {
  if (m.current() == kMonthToken) {
    m.fields.setDay(m.valueBack(1));
    m.fields.setMonth(m.currentValue());
    m.namedMonth = true;
  } else if (m.current() == kColon) {
    m.fields.setYear(9999);
    m.timeOnly = true;
  }
  return m.follow({{kEnd, ParseState::LoneN},
                   {kWeekDayToken, ParseState::LoneN},
                   {kAmPm, ParseState::LoneN},
                   {kComma, ParseState::LoneN},
                   {kNumberToken, ParseState::NN},
                   {kMonthToken, ParseState::NSlash},
                   {kPeriod, ParseState::NPeriod},
                   {kColon, ParseState::HourColon},
                   {kSlash, ParseState::NSlash},
                   {kHyphen, ParseState::NHyphen}});
}

ParseState weekDay(Machine& m) { return m.follow({{kNumberToken, ParseState::N}, {kComma, ParseState::WComma}}); }

ParseState monthName(Machine& m) {
  m.takeField(&Pending::setMonth, 1);
  return m.follow({{kEnd, ParseState::Finished}, {kNumberToken, ParseState::MN}});
}

ParseState numberPeriod(Machine& m) {
  if (m.current() == kMonthToken) m.fields.setMonth(m.currentValue());
  return m.follow({{kNumberToken, ParseState::NPeriodN}, {kMonthToken, ParseState::NPeriodM}});
}

ParseState numberHyphen(Machine& m) { return m.follow({{kNumberToken, ParseState::NHyphenN}}); }

ParseState twoNumbers(Machine& m) {
  if (m.current() == kNumberToken) {
    // Day and month in either order: a first number above 13 (not 12) is the day.
    const int a = m.valueBack(1), b = m.valueBack(2);
    const int day = a > 13 ? a : b, month = a > 13 ? b : a;
    if (day >= kDayBound - 1 || month >= kMonthBound) return ParseState::Failed;  // this form's day stays below 31
    m.fields.setDay(day);
    m.fields.setMonth(month);
  }
  return m.follow({{kEnd, ParseState::NNEnd}, {kNumberToken, ParseState::DateYear}});
}

ParseState loneNumber(Machine& m) {
  const int n = m.valueBack(2);
  if (n < 24) {
    m.fields.setHour(n);
  } else {
    m.fields.setYear(n);
    m.fields.setMonth(1);
    m.fields.setDay(1);
  }
  return ParseState::Finished;
}

ParseState weekDayComma(Machine& m) { return m.follow({{kNumberToken, ParseState::N}, {kMonthToken, ParseState::M}}); }

ParseState monthNameNumber(Machine& m) { return m.follow({{kEnd, ParseState::MNEnd}, {kComma, ParseState::MNComma}}); }

ParseState numberSlash(Machine& m) { return m.follow({{kNumberToken, ParseState::NSlashN}}); }

ParseState numberPeriodNumber(Machine& m) {
  if (!m.takeBelow(&Pending::setDay, 3, kDayBound)) return ParseState::Failed;
  return m.follow({{kPeriod, ParseState::DayMonthPeriod}});
}

ParseState numberPeriodMonth(Machine& m) {
  if (m.valueBack(3) >= kDayBound || !m.takeBelow(&Pending::setMonth, 1, kMonthBound)) return ParseState::Failed;
  m.fields.setDay(m.valueBack(3));
  return m.follow(
      {{kEnd, ParseState::Finished}, {kNumberToken, ParseState::DateYear}, {kPeriod, ParseState::DayMonthPeriod}});
}

ParseState dayMonthPeriod(Machine& m) {
  if (!m.takeBelow(&Pending::setMonth, 2, kMonthBound)) return ParseState::Failed;
  return m.follow({{kEnd, ParseState::Finished}, {kNumberToken, ParseState::DateYear}});
}

ParseState dateYear(Machine& m) {
  m.takeField(&Pending::setYear, 1);
  return m.follow({{kEnd, ParseState::Finished}, {kNumberToken, ParseState::DateHour}});
}

ParseState numberHyphenNumber(Machine& m) {
  return m.follow({{kEnd, ParseState::NHyphenNEnd}, {kHyphen, ParseState::YearMonthHyphen}});
}

ParseState twoNumbersEnd(Machine& m) {
  if (!m.takeBelow(&Pending::setMonth, 3, kMonthBound)) return ParseState::Failed;
  m.takeField(&Pending::setYear, 2);
  return ParseState::Finished;
}

ParseState monthNameNumberEnd(Machine& m) {
  return m.takeBelow(&Pending::setDay, 2, kDayBound) ? ParseState::Finished : ParseState::Failed;
}

ParseState monthNameNumberComma(Machine& m) {
  if (!m.takeBelow(&Pending::setDay, 2, kDayBound)) return ParseState::Failed;
  return m.follow({{kNumberToken, ParseState::MNCommaYear}});
}

ParseState numberSlashNumber(Machine& m) {
  // "3/5" or "2021/3"; after "5 march" the named month stays.
  const bool monthValid = m.namedMonth || m.valueBack(3) < 13;
  if (!m.namedMonth && monthValid) m.fields.setMonth(m.valueBack(3));
  if (m.current() == kEnd) return monthValid ? m.follow({{kEnd, ParseState::MonthSlashYear}}) : ParseState::Failed;
  if (m.namedMonth) return ParseState::Failed;
  return m.follow({{kSlash, monthValid ? ParseState::MonthDaySlash : ParseState::YearMonthSlash}});
}

ParseState dateHour(Machine& m) { return m.follow({{kColon, ParseState::HourColon}}); }

ParseState hourColon(Machine& m) {
  if (!m.takeBelow(&Pending::setHour, 2, kHourBound)) return ParseState::Failed;
  return m.follow({{kNumberToken, ParseState::HourMinute}});
}

ParseState numberHyphenNumberEnd(Machine& m) {
  const int a = m.valueBack(2), b = m.valueBack(4);
  const int day = a <= 12 ? b : a, month = a <= 12 ? a : b;
  if (month >= kMonthBound) return ParseState::Failed;
  m.fields.setDay(day);
  m.fields.setMonth(month);
  return ParseState::Finished;
}

// "2021-03-" and "2021/3/": the month and the year, the day comes.
ParseState yearMonthThenDay(Machine& m) {
  if (!m.takeBelow(&Pending::setMonth, 2, kMonthBound)) return ParseState::Failed;
  m.takeField(&Pending::setYear, 4);
  return m.follow({{kNumberToken, ParseState::YearMonthDay}});
}

ParseState monthNameCommaYear(Machine& m) {
  m.takeField(&Pending::setYear, 1);
  return m.follow({{kEnd, ParseState::Finished}});
}

ParseState monthSlashYear(Machine& m) {
  m.takeField(&Pending::setYear, 2);
  return ParseState::Finished;
}

ParseState monthDaySlash(Machine& m) {
  if (!m.takeBelow(&Pending::setDay, 2, kDayBound)) return ParseState::Failed;
  return m.follow({{kNumberToken, ParseState::DateYear}});
}

ParseState hourMinute(Machine& m) {
  if (!m.takeBelow(&Pending::setMinute, 1, kMinuteBound)) return ParseState::Failed;
  return m.follow({{kEnd, ParseState::Finished}, {kAmPm, ParseState::AmPm}, {kColon, ParseState::HourMinuteColon}});
}

ParseState yearMonthDay(Machine& m) {
  if (!m.takeBelow(&Pending::setDay, 1, kDayBound)) return ParseState::Failed;
  return m.follow({{kEnd, ParseState::Finished}});
}

ParseState amPm(Machine& m) {
  // 12 am is midnight, 12 pm noon; pm adds 12 to the hours 1 to 11.
  constexpr int kPm = 2;
  const int h = m.fields.hour ? m.fields.hourValue : 0;
  if (m.valueBack(1) == kPm) {
    if (h > 12) return ParseState::Failed;  // a 24-hour time with pm
    m.fields.setHour(h == 12 ? 12 : h + 12);
  } else if (h == 12) {
    m.fields.setHour(0);
  }
  return m.follow({{kEnd, ParseState::Finished}});
}

ParseState hourMinuteColon(Machine& m) { return m.follow({{kNumberToken, ParseState::HourMinuteSecond}}); }

ParseState hourMinuteSecond(Machine& m) {
  if (!m.takeBelow(&Pending::setSecond, 1, kMinuteBound)) return ParseState::Failed;
  return m.follow({{kEnd, ParseState::Finished}, {kAmPm, ParseState::AmPm}});
}

// The function of each state, in the order of ParseState.
using StateFunction = ParseState (*)(Machine&);
constexpr struct {
  ParseState state;
  StateFunction function;
} kStates[] = {{ParseState::Start, atStart},
               {ParseState::N, afterNumber},
               {ParseState::W, weekDay},
               {ParseState::M, monthName},
               {ParseState::NPeriod, numberPeriod},
               {ParseState::NHyphen, numberHyphen},
               {ParseState::NN, twoNumbers},
               {ParseState::LoneN, loneNumber},
               {ParseState::WComma, weekDayComma},
               {ParseState::MN, monthNameNumber},
               {ParseState::NSlash, numberSlash},
               {ParseState::NPeriodN, numberPeriodNumber},
               {ParseState::NPeriodM, numberPeriodMonth},
               {ParseState::DayMonthPeriod, dayMonthPeriod},
               {ParseState::DateYear, dateYear},
               {ParseState::NHyphenN, numberHyphenNumber},
               {ParseState::NNEnd, twoNumbersEnd},
               {ParseState::MNEnd, monthNameNumberEnd},
               {ParseState::MNComma, monthNameNumberComma},
               {ParseState::NSlashN, numberSlashNumber},
               {ParseState::DateHour, dateHour},
               {ParseState::HourColon, hourColon},
               {ParseState::NHyphenNEnd, numberHyphenNumberEnd},
               {ParseState::YearMonthHyphen, yearMonthThenDay},
               {ParseState::MNCommaYear, monthNameCommaYear},
               {ParseState::MonthSlashYear, monthSlashYear},
               {ParseState::MonthDaySlash, monthDaySlash},
               {ParseState::HourMinute, hourMinute},
               {ParseState::YearMonthDay, yearMonthDay},
               {ParseState::AmPm, amPm},
               {ParseState::HourMinuteColon, hourMinuteColon},
               {ParseState::HourMinuteSecond, hourMinuteSecond},
               {ParseState::YearMonthSlash, yearMonthThenDay}};

constexpr bool statesInOrder() {
  std::size_t k = 0;
  for (const auto& row : kStates) {
    if (row.state != static_cast<ParseState>(k++)) return false;
  }
  return k == static_cast<std::size_t>(ParseState::Finished);
}
static_assert(statesInOrder(), "kStates holds every state once, in the order of ParseState");

// Every state but the finishing ones consumes a token and the tokens end in
// two end markers, so a walk ends long before this; it only guards the loop.
constexpr int kMaxSteps = 64;

}  // namespace

int VX_ParseDateTime(const char* text, CVxDateTime* dateTime) {
  if (!text || !dateTime) return -1;
  *dateTime = CVxDateTime::Today();

  const std::shared_ptr<const Vocabulary> vocabulary = currentVocabulary();
  // The tokens, the end marker, and one more end marker: a state that a
  // consumed end marker leads to looks at the token after it.
  Token tokens[kMaxTokens + 2];
  for (Token& token : tokens) token = {kEnd, 0, 0, 0};
  scanTokens(vocabulary->parser, text, tokens);

  Machine machine{tokens};
  ParseState state = ParseState::Start;
  for (int steps = 0; steps < kMaxSteps && state != ParseState::Finished && state != ParseState::Failed; ++steps)
    state = kStates[static_cast<std::size_t>(state)].function(machine);
  if (state == ParseState::Finished && applyFields(machine.fields, machine.timeOnly, *dateTime))
    return bytesUsed(tokens, machine.i);
  // The fields read so far stay, when they form a date.
  if (state != ParseState::Finished) applyFields(machine.fields, machine.timeOnly, *dateTime);
  return -1;
}
