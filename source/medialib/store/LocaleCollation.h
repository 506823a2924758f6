#pragma once
// The "localecmp" collation of the library's texts.
#include "platform/text/Locale.h"

struct sqlite3;

// Registers "localecmp" for UTF-8 on the connection: both texts are compared in
// place with LocaleCompareStringUtf8 under lcid (numbers by value and before words,
// words without regard to case, kana type and width). Returns the SQLite result code.
int RegisterLocaleCollation(sqlite3* connection, LCID lcid);
