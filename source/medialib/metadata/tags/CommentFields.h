#pragma once
// The fields that Vorbis comments (Ogg, FLAC) and APE tags fill, found by their keys
// without regard to case, and how a value is stored.
#include <cstddef>
#include <string_view>

struct MediaInfo;

enum class CommentField { Title, Album, Track, Artist, Description, Publisher, Genre, Date };

// The field of a Vorbis comment "KEY=value"; *valueStart is where the value begins.
// False for a key that fills nothing.
bool FindVorbisField(std::string_view comment, CommentField* field, std::size_t* valueStart);
// The field of an APE item key ("Title", "Year"...); false for other keys.
bool FindApeField(std::string_view key, CommentField* field);

// Stores a UTF-8 value, trimmed of white space at both ends. An empty value changes
// nothing; the title sets titleFromName; artists go through the name-list rule; a
// date is completed; a track number becomes plain decimal, and one whose number is 0
// empties the track.
void StoreCommentField(CommentField field, std::string_view value, MediaInfo* info);
