/*
 * Holds the SQL text of each store statement in a constant table and looks it up by enumerator.
 */
#include "medialib/StoreStatements.h"

#include <array>

namespace {

// Position alone ties a text to its StoreSql value: SelectFileProp is 3 and takes the fourth
// entry. A surplus text does not compile, but a missing one leaves an empty view at the end. The
// update and insert of FileProp, Uri and EdgeClass take their parameters in the same order, so one
// argument list fits both. The last query climbs from a matching value through two parent edges to
// the child of the given parent.
constexpr std::array<std::string_view, static_cast<size_t>(StoreSql::Count)> kTexts = {
    "begin immediate transaction",
    "commit transaction",
    "rollback transaction",
    "select Value from FileProp where Id = ?",
    "update FileProp set Value = ? where Id = ?",
    "insert into FileProp (Value, Id) values (?, ?)",
    "delete from Value where cRef = 0",
    "select Id from Name where Name = ? and UriId = ?",
    "insert into Name (Id, Name, UriId) values (?, ?, ?)",
    "select Id from Name where Name = ?",
    "select Id, Uri from Uri where Prefix = ? ",
    "update Uri set Uri = ?, Prefix = ? where Id = ?",
    "insert into Uri (Uri, Prefix, Id) values (?, ?, ?)",
    "select Id, cRef, Value from Value where PropId = ? and AttribId = ? and Value = ?",
    "insert into Value (Id, Value, PropId, AttribId, cRef) values (?, ?, ?, ?, 0)",
    "select Id from Class where Name = ? and ParentId = ?",
    "insert into Class (Id, ParentId, Name, FullName) values (?, ?, ?, ?)",
    "select AncestorId from ClassAncestor where Id = ?",
    "insert into ClassAncestor (Id, AncestorId) values (?, ?)",
    "select Id from Class where FullName = ?",
    "select ClassId from EdgeClass where Id = ?",
    "update EdgeClass set ClassId = ? where Id = ?",
    "insert into EdgeClass (ClassId, Id) values (?, ?)",
    "select Uri, Prefix from Uri order by Prefix",
    "insert into Edge (Id, ParentId, NameId, ValueId, UpdateId, Flags, SharingMode) "
    "values (:id, :pid, :nid, :vid, 0, :flags, :sharingm)",
    "select e.Id from Value as v, Edge as ev, Edge as ep, Edge as e, EdgeClass as ec "
    "where v.PropId = ? and v.AttribId = -1 and v.Value = ? and v.Id = ev.ValueId "
    "and ev.ParentId = ep.Id and ep.ParentId = e.Id and e.ParentId = ? and ec.Id = e.Id",
};

}

std::string_view StoreSqlText(StoreSql statement)
{
    // The index is not checked, so Count itself is not a valid argument.
    return kTexts[static_cast<size_t>(statement)];
}
