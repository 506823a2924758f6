#pragma once
// The character classes of XML 1.0 Second Edition, Appendix B, as libxml2 holds them.

// BaseChar or Ideographic.
bool IsXmlLetter(char32_t c);
bool IsXmlDigit(char32_t c);
bool IsXmlCombiningChar(char32_t c);
bool IsXmlExtender(char32_t c);
