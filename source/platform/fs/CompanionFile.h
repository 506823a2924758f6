#pragma once
// Finding a file whose name the program makes up beside another ("folder.jpg", a
// side-car picture). Media copied from Windows carries any case ("Folder.jpg"), so an
// exact match comes first and otherwise the entry of the folder whose name matches
// without regard to (ASCII) case; of several such, the first in byte order.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// folder ends with "/". True with the file's path when a regular file (or a link to
// one) of that name exists. The listing behind the case-insensitive match is kept
// for the last folder asked on the thread while that folder stays unchanged, so a
// folder of many files is listed once, not once per file.
bool FindCompanionFile(std::wstring_view folder, std::wstring_view name, std::wstring& path);

// The same probe for a sub-folder: true with its path, ending with "/".
bool FindCompanionFolder(std::wstring_view folder, std::wstring_view name, std::wstring& path);

// A relative path ("images/buttons/ok.png") below folder, probed component by
// component: each folder with FindCompanionFolder, the last name with FindCompanionFile.
bool FindCompanionPath(std::wstring_view folder, std::wstring_view relativePath, std::wstring& path);

// Appends the names of the regular files (or links to them) in folder whose names
// begin with stem followed by "." without regard to (ASCII) case, in the order of
// their folded names. Uses the same kept listing as FindCompanionFile. With wanted,
// only the names it takes are appended, and only they cost a look at the file.
void FindFilesWithStem(std::wstring_view folder, std::wstring_view stem, std::vector<std::wstring>& names,
                       const std::function<bool(std::wstring_view name)>& wanted = {});

// While one lives on the thread, a listing made on the thread stands for its folder
// without being checked again, even when the folder changed within the last second,
// so one request that looks up the companions of many files of a folder lists that
// folder once and sees it as first listed, as it sees its own entries. Once the last
// hold ends, the usual rule applies again.
class CompanionListingHold {
public:
    CompanionListingHold();
    ~CompanionListingHold();
    CompanionListingHold(const CompanionListingHold&) = delete;
    CompanionListingHold& operator=(const CompanionListingHold&) = delete;
};

// Under a hold, begins a round of look-ups (the companions of one file): at the round's
// first look-up in the held folder the folder is looked at once, and while it is as it
// was listed, the round's look-ups take the listing's word for the names it lacks
// instead of looking at each. A folder changed since it was listed is looked up name by
// name as before. Rounds end with the last hold; without a hold this does nothing.
void BeginCompanionRound();
