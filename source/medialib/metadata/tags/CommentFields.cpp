#include "medialib/metadata/tags/CommentFields.h"

#include <string>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/TagWhiteSpace.h"
#include "platform/text/Utf.h"

namespace {

struct Key {
    std::string_view text;
    CommentField field;
};

constexpr Key kVorbisKeys[] = {
    {"TITLE=", CommentField::Title},
    {"ALBUM=", CommentField::Album},
    {"TRACKNUMBER=", CommentField::Track},
    {"ARTIST=", CommentField::Artist},
    {"DESCRIPTION=", CommentField::Description},
    {"GENRE=", CommentField::Genre},
    {"DATE=", CommentField::Date},
};

constexpr Key kApeKeys[] = {
    {"Title", CommentField::Title},   {"Album", CommentField::Album},         {"Track", CommentField::Track},
    {"Artist", CommentField::Artist}, {"Publisher", CommentField::Publisher}, {"Genre", CommentField::Genre},
    {"Year", CommentField::Date},
};

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view text1, std::string_view text2)
{
    if (text1.size() != text2.size())
        return false;
    for (std::size_t i = 0; i < text1.size(); ++i) {
        if (LowerAscii(text1[i]) != LowerAscii(text2[i]))
            return false;
    }
    return true;
}

} // namespace

bool FindVorbisField(std::string_view comment, CommentField* field, std::size_t* valueStart)
{
    for (const Key& key : kVorbisKeys) {
        if (EqualsIgnoringCase(comment.substr(0, key.text.size()), key.text)) {
            *field = key.field;
            *valueStart = key.text.size();
            return true;
        }
    }
    return false;
}

bool FindApeField(std::string_view key, CommentField* field)
{
    for (const Key& known : kApeKeys) {
        if (EqualsIgnoringCase(key, known.text)) {
            *field = known.field;
            return true;
        }
    }
    return false;
}

void StoreCommentField(CommentField field, std::string_view value, MediaInfo* info)
{
    std::wstring text = Utf8ToWide(value);
    TrimWhiteSpace(text);
    if (text.empty())
        return;
    switch (field) {
    case CommentField::Title:
        info->title = std::move(text);
        info->titleFromName = 1;
        break;
    case CommentField::Album:
        info->album = std::move(text);
        break;
    case CommentField::Track:
        MakeTrackNumeric(text);
        info->originalTrackNumber = std::move(text);
        break;
    case CommentField::Artist:
        SplitNameList(text, info->artists);
        break;
    case CommentField::Description:
        info->description = std::move(text);
        break;
    case CommentField::Publisher:
        info->publisher = std::move(text);
        break;
    case CommentField::Genre:
        info->genre = std::move(text);
        break;
    case CommentField::Date:
        info->date = std::move(text);
        CompleteTagDate(info->date);
        break;
    }
}
