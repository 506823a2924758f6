/*
 * Builds media objects in memory and reads back what the store wrote for them. Elements are made
 * one by one and moved into an object, which then owns them in the given order and can be passed
 * to the store. The database side turns whole tables into one comparable text, or picks out the
 * values of a single property.
 */
#include "medialib/store/ImportTestHelpers.h"

#include <sqlite3.h>

namespace import_test {

std::unique_ptr<MediaElement> MakeElement(const std::wstring& name, const std::wstring& value,
                                          const Attributes& attributes, DWORD flags)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    element->flags = flags;
    for (const auto& [attributeName, attributeValue] : attributes)
        element->SetAttribute(attributeName, attributeValue);
    return element;
}

std::unique_ptr<MediaObject> MakeObject(bool container, const std::wstring& className,
                                        std::vector<std::unique_ptr<MediaElement>> elements)
{
    auto object = std::make_unique<MediaObject>();
    object->SetContainer(container);
    if (!className.empty())
        object->upnpClass.SetText(className);
    for (auto& element : elements)
        object->AddElement(std::move(element));
    return object;
}

std::string DumpLibrary(store_test::LibraryDatabase& db)
{
    static const char* const tables[] = {
        "FileProp",      "Edge",      "Name",    "Value",     "Uri",      "Ancestor",   "Class",
        "ClassAncestor", "EdgeClass", "SubPath", "PathValue", "ThumbGen", "ThumbDirty",
    };
    std::string dump;
    for (const char* table : tables) {
        dump += std::string(table) + ":\n";
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("select * from ") + table + " order by rowid";
        // A statement that can't be prepared ends the dump at that table, with a marker after the
        // heading in place of rows.
        if (sqlite3_prepare_v2(db.Get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return dump + "unreadable";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                // SQLite gives a null pointer for a null column, and appending that to a string is
                // undefined, so a word takes its place.
                dump += text != nullptr ? text : "null";
                dump += '|';
            }
            dump += '\n';
        }
        sqlite3_finalize(statement);
    }
    return dump;
}

std::vector<std::string> PropertyValues(store_test::LibraryDatabase& db, std::int64_t objectId, const std::string& name)
{
    // A property is an Edge row under the object, and its text sits one level lower: a child edge
    // with NameId -1 whose ValueId leads to the Value row. The joins are inner, so a property
    // without such a child adds nothing to the result.
    return db.Texts("select v.Value from Edge as p join Name as n on n.Id = p.NameId and n.Name = '" + name
                    + "' join Edge as t on t.ParentId = p.Id and t.NameId = -1 join Value as v on v.Id = t.ValueId "
                      "where p.ParentId = "
                    + std::to_string(objectId) + " order by p.Id");
}

std::wstring Didl(const std::wstring& objects)
{
    return L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
           L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
        + objects + L"</DIDL-Lite>";
}

}
