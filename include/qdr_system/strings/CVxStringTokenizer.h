// CVxStringTokenizer.h - splits a text at single separator units.
//
// Every separator unit ends a token, so two separators in a row enclose an
// empty token; tokens are never trimmed. The tokenizer remembers a position
// for walking the tokens one by one; Size and GetToken work on the whole text
// without moving. Copies are deep. One thread at a time.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

class QDR_API CVxStringTokenizer {
 public:
  // (text, separators): both copied, a null text counts as empty; each unit of
  // `separators` is a separator by itself. Position 0.
  CVxStringTokenizer(const char16_t* text, const char16_t* separators);
  CVxStringTokenizer(const CVxStringTokenizer& other);
  // Copies: the source is left unchanged.
  CVxStringTokenizer(CVxStringTokenizer&& other);
  CVxStringTokenizer& operator=(const CVxStringTokenizer& other);
  CVxStringTokenizer& operator=(CVxStringTokenizer&& other);
  ~CVxStringTokenizer();

  // The text from the position up to the next separator (the rest when there
  // is none); the position moves past that separator, or to the end. At the
  // end it keeps giving empty tokens.
  CVxStringW GetNextToken();
  // True while the position is below the text's length (so a text that ends
  // with a separator has no further token after its last one).
  bool HasMoreTokens() const;
  unsigned __int64 GetPosition() const;
  // The 0-based token `index` of the whole text, whatever the position; an
  // empty string for a negative index or one past the last token.
  CVxStringW GetToken(int index) const;
  // 0 for an empty text, else 1 + the number of separator units in the text.
  int Size() const;

 private:
  CVxStringW m_wsText;
  CVxStringW m_wsSeparators;
  unsigned __int64 m_uiPosition;
};
