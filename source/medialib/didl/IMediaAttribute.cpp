/*
 * Builds the whole piece first and writes it once, without a line break.
 */
#include "medialib/didl/IMediaAttribute.h"

#include "medialib/didl/DebugOutput.h"

void IMediaAttribute::Dump() const
{
    std::wstring name;
    std::wstring value;
    GetName(name);
    GetValue(value);
    WriteDebugOutput(L" " + name + L"=\"" + value + L"\"");
}
