/*
 * Sets one key in a profile file by reading its lines into memory, editing that list and writing
 * it to a temporary file, which is then renamed over the real one. Until the rename the old file
 * is untouched, so each failure before it only has to remove the temporary file.
 */
#include "platform/fs/ProfileString.h"

#include "platform/com/AsciiCase.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Trim(const std::string& text)
{
    // getline leaves the "\r" of a Windows line end in place; counting it as blank lets headers in
    // such files match.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The section a "[name]" line opens, or false for another line.
bool SectionOf(const std::string& line, std::string* name)
{
    const std::string trimmed = Trim(line);
    // The length test comes first because front() and back() need a non-empty text.
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return false;
    *name = Trim(trimmed.substr(1, trimmed.size() - 2));
    return true;
}

bool IsKeyLine(const std::string& line, const std::string& key)
{
    const size_t equals = line.find('=');
    // The first "=" ends the key, so "Key = a=b" is a line of "key".
    return equals != std::string::npos && EqualsIgnoringAsciiCase(Trim(line.substr(0, equals)), key);
}

void SetInLines(std::vector<std::string>* lines, const std::string& section, const std::string& key,
                const std::string& value)
{
    const std::string entry = key + "=" + value;
    bool inSection = false;
    // Stays just after the section's last non-blank line; npos means the section was not found.
    // For "[A]", "x=1", "", "[B]" and a new key in A it goes 1, then 2, so the key lands before
    // the blank line.
    size_t insertAt = std::string::npos;
    for (size_t i = 0; i < lines->size(); ++i) {
        std::string name;
        if (SectionOf((*lines)[i], &name)) {
            // The next header ends the search, so a later section of the same name is not looked
            // at.
            if (inSection)
                break;
            inSection = EqualsIgnoringAsciiCase(name, section);
            if (inSection)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (IsKeyLine((*lines)[i], key)) {
            (*lines)[i] = entry;
            return;
        }
        if (!Trim((*lines)[i]).empty())
            insertAt = i + 1;
    }
    if (insertAt != std::string::npos) {
        lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        return;
    }
    lines->push_back("[" + section + "]");
    lines->push_back(entry);
}

}

BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* fileName)
{
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = WideToUtf8(fileName);
    std::vector<std::string> lines;
    {
        std::ifstream input(path);
        // A missing file counts as empty. Other errors must stop here, or the existing file would
        // be replaced by one that holds just the new key.
        if (!input && errno != ENOENT) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        for (std::string line; std::getline(input, line);)
            lines.push_back(line);
    }
    SetInLines(&lines, WideToUtf8(section), WideToUtf8(key), WideToUtf8(value));

    // Lies in the same folder, since a rename replaces a file in one step only within a file
    // system.
    const std::string temporary = path + ".new";
    {
        std::ofstream output(temporary, std::ios::trunc);
        for (const std::string& line : lines)
            output << line << '\n';
        // Also catches a failed write from the loop above, as the stream keeps its error state.
        if (!output.flush()) {
            const int error = errno;
            std::remove(temporary.c_str());
            SetLastError(Win32ErrorFromErrno(error));
            return FALSE;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because std::remove may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        SetLastError(Win32ErrorFromErrno(error));
        return FALSE;
    }
    return TRUE;
}
