// CVxStringTokenizer.cpp - splitting a text at single separator units.
#include "qdr_system/strings/CVxStringTokenizer.h"

#include <string>

namespace {

// The token that starts at `position` and where the walk goes on after it
// (the text's length when no separator follows).
struct TokenSpan {
  // The token is the half-open range [begin, end). For "a,b" with separator "," the walk from 0
  // gives begin 0, end 1, next 2.
  std::size_t begin, end, next;
  bool lastToken;
};

TokenSpan tokenAt(const CVxStringW& text, const CVxStringW& separators, std::size_t position) {
  // FindOneOf answers -1 for an empty separator set and for a start at the text's end, so both
  // cases take the last-token branch below.
  const int k = text.FindOneOf(separators.GetString(), position);
  const std::size_t length = text.GetLength();
  if (k < 0) return {std::min(position, length), length, length, true};
  // Stepping over just one separator keeps empty tokens: "a,,b" yields "a", "" and "b".
  return {position, static_cast<std::size_t>(k), static_cast<std::size_t>(k) + 1, false};
}

CVxStringW slice(const CVxStringW& text, const TokenSpan& span) {
  return CVxStringW(text.GetStdString().substr(span.begin, span.end - span.begin));
}

}  // namespace

CVxStringTokenizer::CVxStringTokenizer(const char16_t* text, const char16_t* separators)
    : m_wsText(text), m_wsSeparators(separators), m_uiPosition(0) {}
CVxStringTokenizer::CVxStringTokenizer(const CVxStringTokenizer& other) = default;
// Copies instead of moving, so the source keeps its texts and position.
CVxStringTokenizer::CVxStringTokenizer(CVxStringTokenizer&& other)
    : m_wsText(other.m_wsText), m_wsSeparators(other.m_wsSeparators), m_uiPosition(other.m_uiPosition) {}
CVxStringTokenizer& CVxStringTokenizer::operator=(const CVxStringTokenizer& other) = default;
CVxStringTokenizer& CVxStringTokenizer::operator=(CVxStringTokenizer&& other) {
  return *this = static_cast<const CVxStringTokenizer&>(other);
}
CVxStringTokenizer::~CVxStringTokenizer() = default;

// Once the walk has reached the text's length, further calls return empty strings and the position
// stays there.
CVxStringW CVxStringTokenizer::GetNextToken() {
  const TokenSpan span = tokenAt(m_wsText, m_wsSeparators, m_uiPosition);
  m_uiPosition = span.next;
  return slice(m_wsText, span);
}

// After "a," the first token leaves the position at 2, the length, so this is false although Size
// counts the empty token behind the separator.
bool CVxStringTokenizer::HasMoreTokens() const { return m_uiPosition < m_wsText.GetLength(); }

unsigned __int64 CVxStringTokenizer::GetPosition() const { return m_uiPosition; }

// Walks from the start on every call and leaves m_uiPosition alone, so it can be mixed with
// GetNextToken.
CVxStringW CVxStringTokenizer::GetToken(int index) const {
  if (index < 0) return CVxStringW();
  std::size_t position = 0;
  for (int i = 0;; ++i) {
    const TokenSpan span = tokenAt(m_wsText, m_wsSeparators, position);
    if (i == index) return slice(m_wsText, span);
    // Past the last token: stop instead of walking empty tokens up to index.
    if (span.lastToken) return CVxStringW();
    position = span.next;
  }
}

// One more than the number of separator units: "a,b," gives 3.
int CVxStringTokenizer::Size() const {
  if (m_wsText.IsEmpty()) return 0;
  int count = 1;
  const std::u16string& separators = m_wsSeparators.GetStdString();
  for (char16_t u : m_wsText.GetStdString())
    if (separators.find(u) != std::u16string::npos) ++count;
  return count;
}
