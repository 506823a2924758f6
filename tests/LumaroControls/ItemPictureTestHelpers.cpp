/*
 * Reads picture objects and paths out of recorded draw lines by plain text search. In a line that
 * starts with P, the text before " request " names the object and the text after it, up to the
 * slash, names the path. No state is kept and the results are copies, so lines from several frames
 * can be compared freely.
 */
#include "LumaroControls/ItemPictureTestHelpers.h"

namespace controls_test {

namespace {

constexpr char kPictureRequestWord[] = " request ";

bool IsPictureObjectLine(const std::string& line)
{
    return line.rfind("P", 0) == 0;
}

} // namespace

std::string PictureAskedFor(const std::vector<std::string>& lines, const std::string& path)
{
    for (const std::string& line : lines) {
        // The closing slash ends the match, so an empty path does not match the first request for
        // some other picture.
        const std::size_t request = line.find(kPictureRequestWord + path + "/");
        if (IsPictureObjectLine(line) && request != std::string::npos)
            return line.substr(0, request);
    }
    return {};
}

std::vector<std::string> RequestedPaths(const std::vector<std::string>& lines)
{
    std::vector<std::string> paths;
    for (const std::string& line : lines) {
        const std::size_t request = line.find(kPictureRequestWord);
        if (!IsPictureObjectLine(line) || request == std::string::npos)
            continue;
        // sizeof counts the terminating zero, so 10 - 1 skips the nine characters of the word: in
        // "P1 request c0.jpg/audio.png" it is found at 2, the path starts at 11 and the slash at
        // 17 ends it.
        const std::size_t start = request + sizeof(kPictureRequestWord) - 1;
        paths.push_back(line.substr(start, line.find('/', start) - start));
    }
    return paths;
}

std::vector<std::string> LinesBeginningWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

} // namespace controls_test
