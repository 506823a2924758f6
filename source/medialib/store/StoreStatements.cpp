/*
 * Keeps the SQL text of the store's statements in one constant table, from which StoreSqlText
 * picks an entry by its StoreSql value. Most of the texts walk one tree of Edge rows: objects,
 * their properties and the texts and attributes of those are linked by ParentId, with the strings
 * themselves in Value. Ancestor answers what lies below a container without climbing the tree, and
 * EdgeClass with ClassAncestor does the same for class tests. A Value row is inserted with a cRef
 * of 0 and the purge deletes rows at 0, so a new value must be counted before the purge runs.
 */
#include "medialib/store/StoreStatements.h"

#include "common/sqlite/FileProp.h"
#include "common/sqlite/TransactionState.h"

#include <array>

namespace {

// Entries are matched to StoreSql by position alone, so an addition, removal or move must be made
// in both places. Surplus entries do not compile, but a shortfall leaves empty texts at the end.
// Adjacent literals join into one statement: a lost comma merges two entries and shifts those
// after it, and a fragment needs its own separating space. In the joins, an object 7 may have a
// property row 8 (ParentId 7, NameId of the property) and a text row 9 (ParentId 8, NameId -1),
// whose ValueId leads to the Value row with AttribId -1.
constexpr std::array<std::string_view, static_cast<size_t>(StoreSql::Count)> kTexts = {
    kBeginTransactionSql,
    kCommitTransactionSql,
    kRollbackTransactionSql,
    kSelectFilePropSql,
    kUpdateFilePropSql,
    kInsertFilePropSql,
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
    "select er.ParentId, v.Value from Edge as er, Edge as ep, Value as v "
    "where v.PropId = :prop and v.AttribId = -1 and v.Value = :v and ep.ValueId = v.Id "
    "and er.Id = ep.ParentId and (er.Flags & 16) = :flag",
    "select e.Id From Edge as e where e.ParentId = ? and e.NameId = ?",
    "select er.Id From Edge as er where er.ParentId = :id and er.NameId = :prop and (er.Flags & 16) != 0",
    "select er.Id From Edge as er where er.ParentId = :id and er.NameId = :prop and (er.Flags & 16) = 0",
    "select e.Id, e.NameId, e.ValueId, n.UriId, e.ParentId, ec.ClassId, e.SharingMode "
    "from Edge as e, EdgeClass as ec, Name as n where e.NameId = n.Id and e.Id = ? and e.Id = ec.Id",
    "select Id from Ancestor where AncestorId = ? and Id = ?",
    "select UpdateId from Edge where Id = ?",
    "select e.Id, e.SharingMode from Edge as e, EdgeClass as ec, ClassAncestor as ca "
    "where e.Id = ? and e.Id = ec.Id and ec.ClassId = ca.Id and ca.AncestorId = ?",
    "select e.Id, e.SharingMode from Edge as e, EdgeClass as ec, ClassAncestor as ca "
    "where e.Id = ? and e.Id = ec.Id and ec.ClassId = ca.Id and (ca.AncestorId = ? or ca.AncestorId = ?)",
    "Insert into Blacklist (Path) values (?)",
    "delete from Blacklist where Path = ?",
    "select Path from Blacklist where Path = ?",
    "select Path, AutoType, Type, ScanFormat, FileFormat, Additional from MediaScan "
    "where Type = 0 and NOT Dir = 0 order by Path",
    "select Path, AutoType, Type, ScanFormat, FileFormat, Additional from MediaScan "
    "where NOT Type = 0 order by Path",
    "select Path, AutoType, Type, ScanFormat, FileFormat, Additional, Dir from MediaScan where Path = ?",
    "insert into MediaScan (AutoType, Type, ScanFormat, FileFormat, Additional, Dir, Path) "
    "values (?, ?, ?, ?, ?, ?, ?)",
    "update MediaScan Set AutoType = ?, Type = ?, ScanFormat = ?, FileFormat = ?, Additional = ?, Dir = ? "
    "where Path = ?",
    "update MediaScan Set Type = -1 where Path = ? and Type = 0",
    "update MediaScan Set Type = -1 where Type = 0",
    "select Id from Ancestor where AncestorId = ?",
    "update Edge set SharingMode = ? where Id = ?",
    "select e.Id from Edge as e, Ancestor as a where a.Id = ? and e.Id = a.AncestorId and e.SharingMode = 0",
    "select a.AncestorId from Ancestor as a, Edge as e where a.Id = ? and e.Id = a.AncestorId "
    "and e.SharingMode = 2 and not e.ParentId = -1 and not exists (select a2.Id from Ancestor as a2, Edge as e2 "
    "where a2.AncestorId = a.AncestorId and e2.Id = a2.Id and e2.SharingMode = 1)",
    "select Id, UpdateId from Edge where Id = ?",
    "select e.Id, e.UpdateId from Edge ee, Edge e where e.Id = ee.ParentId and ee.Id = ?",
    "update Edge set UpdateId = ? where Id = ?",
    "select Id from SubPath where (ParentId = :pid and LongPath = :lpath) "
    "and (ParentId = :pid and ShortPath = :spath)",
    "insert into SubPath (Id, ParentId, LongPath, ShortPath) values (?, ?, ?, ?)",
    "select Id from PathValue where Id = ? and ValueId = ?",
    "delete from PathValue where ValueId = ?",
    "insert into PathValue (Id, ValueId) values (?, ?)",
    // "+:pid" keeps the two branches apart: with the parent factored out of them SQLite
    // reads every child of the parent instead of the two (ParentId, name) indexes.
    "select Id, LongPath, ShortPath from SubPath where (ParentId = :pid and LongPath = :path) "
    "or (ParentId = +:pid and ShortPath = :path)",
    "select ValueId from PathValue where Id = ?",
    "select Id from SubPath where ParentId = ?",
    "update Value set Value = ?, Id = ? where Id = ?",
    "update Edge set ValueId = ? where ValueId = ?",
    "delete from PathValue where ValueId in (select pv.ValueId from PathValue as pv "
    "left outer join Value as v on pv.ValueId = v.Id where v.Id isnull)",
    "delete from SubPath where Id in (select sp.Id from SubPath as sp "
    "left outer join PathValue as pv on sp.Id = pv.Id left outer join SubPath as sps on sp.Id = sps.ParentId "
    "where pv.Id isnull and sps.Id isnull)",
    "select ev.ParentId from Value as v, Edge as ev, Edge as er where v.Id = :id and v.PropId = :prop "
    "and v.AttribId = -1 and ev.ValueId = v.Id and er.Id = ev.ParentId and (er.Flags & 16) != 0",
    "select er.Id from Edge as er, Value as v, Edge as ev where v.Id = :id and v.PropId = :prop "
    "and v.AttribId = -1 and ev.ValueId = v.Id and er.Id = ev.ParentId",
    "delete from Edge where Id = ?",
    "select ParentId, NameId, Flags from Edge where Id = ?",
    "select v.Value from Edge as ep, Edge as ev, Value as v where ep.ParentId = ? and ep.NameId = ? "
    "and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId",
    "select e.Id from Value as v, Edge as ev, Edge as ep, Edge as e, EdgeClass as ec, ClassAncestor as ca "
    "where v.PropId = ? and v.AttribId = -1 and v.Value = ? and ev.ValueId = v.Id and ep.Id = ev.ParentId "
    "and e.Id = ep.ParentId and ec.Id = e.Id and ca.Id = ec.ClassId and ca.AncestorId = ?",
    "select Id from ThumbDirty where Id = ?",
    "insert into ThumbDirty (Id) values (?)",
    "select AncestorId from Ancestor where Id = ? order by rowid",
    "insert into Ancestor (Id, AncestorId) values (?, ?)",
    "update Value set cRef = cRef + :n where Id = :vid",
    "select c.FullName from EdgeClass as ec, Class as c where ec.Id = ? and c.Id = ec.ClassId",
    "delete from Edge where ParentId = ?",
    "delete from EdgeClass where Id = :eid",
    "update Edge set Flags = ?, SharingMode = ? where Id = ?",
    // The name's ids first, so that only the object's properties of that name are read.
    "select ep.Id, ep.Flags, v.Value from Name as n cross join Edge as ep "
    "left join Edge as ev on ev.ParentId = ep.Id and ev.NameId = -1 left join Value as v on v.Id = ev.ValueId "
    "where n.Name = ?2 and ep.ParentId = ?1 and ep.NameId = n.Id "
    "and not exists (select ec.Id from EdgeClass as ec where ec.Id = ep.Id) order by ep.Id",
    "select n.Name, v.Value from Edge as ea, Name as n, Value as v "
    "where ea.ParentId = ? and not ea.NameId = -1 and n.Id = ea.NameId and v.Id = ea.ValueId order by ea.Id",
    "select ep.NameId, v.Value from Edge as ep, Edge as ev, Value as v where ep.ParentId = ? "
    "and ep.NameId in (?, ?, ?, ?, ?) and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId "
    "order by ep.Id",
    "select e.Id from Edge as e, EdgeClass as ec, Edge as et, Edge as etv, Value as vt "
    "where e.ParentId = ? and ec.Id = e.Id and et.ParentId = e.Id and et.NameId = ? and etv.ParentId = et.Id "
    "and etv.NameId = -1 and vt.Id = etv.ValueId and not exists (select v.Id from Value as v, Edge as ev, "
    "Edge as ep, EdgeClass as eec, ClassAncestor ca where v.PropId = ? and v.AttribId = -1 "
    "and v.Value = vt.Value and not v.cRef = 0 and ev.ValueId = v.Id and ev.ParentId = ep.Id "
    "and ep.ParentId = eec.Id and eec.ClassId = ca.Id and (ca.AncestorId = ? or ca.AncestorId = ?))",
    // The collation finds paths equal that differ in case; the second test keeps the
    // exact one.
    "select er.ParentId, c.FullName From Edge as er, Edge as ep, Value as v, EdgeClass as ec, Class as c "
    "where v.PropId = :prop and v.AttribId = -1 and v.Value = :v and ep.ValueId = v.Id and er.Id = ep.ParentId "
    "and (er.Flags & 16) = 0 and ec.Id = er.ParentId and c.Id = ec.ClassId and v.Value = :v collate binary",
    "select er.ParentId, c.FullName, vt.Value From Edge as er, Edge as ep, Value as v, Edge as ert, Value as vt, "
    "EdgeClass as ec, Class as c where v.PropId = :prop and v.AttribId = -1 and v.Value = :v "
    "and ep.ValueId = v.Id and er.Id = ep.ParentId and (er.Flags & 16) = 0 and ert.ParentId = er.Id "
    "and ert.NameId = :attrT and vt.Id = ert.ValueId and ec.Id = er.ParentId and c.Id = ec.ClassId "
    "and v.Value = :v collate binary",
    "select e.ParentId, vt.Value from Edge as e, Edge as et, Edge as etv, Value as vt where e.Id = ? "
    "and et.ParentId = e.Id and et.NameId = ? and etv.ParentId = et.Id and etv.NameId = -1 and vt.Id = etv.ValueId",
    "select er.NameId, v.Value from Edge as er, Edge as ev, Value as v, Edge as e where er.Id = ? "
    "and (er.NameId = ? or er.NameId = ?) and ev.ParentId = er.Id and ev.NameId = -1 and ev.ValueId = v.Id "
    "and e.Id = er.ParentId and not e.SharingMode = 0",
    "select e.Id, v.Value from Edge as e, EdgeClass as ec, ClassAncestor as ca, Edge as er, Edge as ep, Value as v "
    "where e.ParentId = ? and ec.Id = e.Id and ca.Id = ec.ClassId and ca.AncestorId = ? and er.ParentId = e.Id "
    "and er.NameId = ? and ep.ParentId = er.Id and ep.NameId = -1 and v.Id = ep.ValueId and (er.Flags & 16) = 0",
    "update Edge set ParentId = :idp where Id = :id",
    "delete from Ancestor where Id = ?",
    "insert into Ancestor (Id, AncestorId) select a.Id, :anc from Ancestor as a where a.AncestorId = :id "
    "and not exists (select x.Id from Ancestor as x where x.Id = a.Id and x.AncestorId = :anc)",
    "select count(*) from Ancestor as a, EdgeClass as ec where a.AncestorId = ? and ec.Id = a.Id",
    "delete from MediaScan",
    "select e.Id from Edge as e, EdgeClass as ec where e.ParentId = ? and e.Id = ec.Id",
    "select e.Id from Edge as e, Edge as er, Value as v, Edge as ep where v.Id = :id and v.PropId = :prop "
    "and v.AttribId = -1 and ep.ValueId = v.Id and er.Id = ep.ParentId and e.Id = er.ParentId "
    "and (er.Flags & 16) = 0",
    "select v.Id, v.Value from Edge as ep, Edge as ev, Value as v where ep.ParentId = :id and ep.NameId = :idres "
    "and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId "
    "union select v.Id, v.Value from Edge as ep, Edge as ev, Value as v where ep.ParentId = :id "
    "and ep.NameId = :idalbum and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId "
    "union select v.Id, v.Value from Ancestor as a, Edge as ep, Edge as ev, Value as v where a.AncestorId = :id "
    "and ep.ParentId = a.Id and ep.NameId = :idres and ev.ParentId = ep.Id and ev.NameId = -1 "
    "and v.Id = ev.ValueId "
    "union select v.Id, v.Value from Ancestor as a, Edge as ep, Edge as ev, Value as v where a.AncestorId = :id "
    "and ep.ParentId = a.Id and ep.NameId = :idalbum and ev.ParentId = ep.Id and ev.NameId = -1 "
    "and v.Id = ev.ValueId",
    "select Path from MediaScan",
    "update MediaScan Set Path = ? where Path = ?",
    "select Id from Value where Id = ? and PropId = ? and AttribId = -1",
    "select Value from Value where Id = ?",
    "select e.Id From Edge as e, EdgeClass as ec, ClassAncestor as ca where e.ParentId = ? and ec.Id = e.Id "
    "and ca.Id = ec.ClassId and ca.AncestorId = ?",
    "select ep.ParentId from Value as v, Edge as ev, Edge as ep, EdgeClass as ec, ClassAncestor as ca "
    "left outer join Edge ep2 on ep.ParentId = ep2.ParentId and ep2.NameId = ? where v.PropId = ? "
    "and v.AttribId = -1 and v.Value = ? and ev.ValueId = v.Id and ev.ParentId = ep.Id and ep.ParentId = ec.Id "
    "and ca.Id = ec.ClassId and ca.AncestorId = ? and ep2.Id isnull",
    "select count(*) from Edge as e, Ancestor as a where e.ParentId = ? and e.Id = a.Id "
    "and a.AncestorId = e.ParentId",
    "select count(*) from Edge as e, Ancestor as a where e.ParentId = ? and e.Id = a.Id "
    "and a.AncestorId = e.ParentId and not e.SharingMode = 0",
    // The rows that are not objects (objects have Ancestor rows) of up to 32 objects
    // (PagePropertyRows::kIdsPerStatement), each once per attribute and text row of its
    // own, with their values, when it is a property element (no value), else once with
    // nulls. The rows are found through the parent index ("+" keeps the value index
    // out); the left join keeps the elements outer, so that each element's rows come
    // together and in the order of the parent index, as a listing of that element alone
    // gives them. Every object is an "item" or a "container", so only rows of those
    // names are looked up in Ancestor. The namespaces of the names come from the
    // store's cache.
    "select ep.ParentId, ep.Id, ep.NameId, ep.ValueId, ep.Flags, e.Id is not null, e.Id, e.NameId, e.ValueId, "
    "v.Value from Edge as ep "
    "left join Edge as e on +ep.ValueId = -1 and not ep.NameId = -1 and e.ParentId = ep.Id "
    "left join Value as v on v.Id = e.ValueId "
    "where ep.ParentId in ("
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "and (ep.NameId not in (select Id from Name where Name in ('item', 'container')) "
    "or not exists (select 1 from Ancestor as a where a.Id = ep.Id))",
    "select Name from Name where Id = ?",
    "select UriId from Name where Id = ?",
    "select Uri from Uri where Id = ?",
    "select FullName from Class where Id = ?",
    "select e.Id, e.Flags from Name as n join Edge as e on e.NameId = n.Id and e.ParentId = ? and n.Name = ?",
    "select e.Id, e.Flags from Name as n join Edge as e on e.NameId = n.Id and e.ParentId = ? and n.Name = ? "
    "and (e.Flags & 16) != 0",
    "select v.Value from Edge as e, EdgeClass as ec, ClassAncestor as ca, Edge as er, Edge as ev, Value as v "
    "where e.ParentId = ? and ec.Id = e.Id and ca.Id = ec.ClassId and ca.AncestorId = ? and er.ParentId = e.Id "
    "and er.NameId = ? and (er.Flags & 16) = 0 and ev.ParentId = er.Id and ev.NameId = -1 and v.Id = ev.ValueId",
    "select e.Id, e.NameId, n.UriId, e.ParentId, ec.ClassId, e.SharingMode from Edge as e, Edge as etrack, "
    "Edge as ev, Value as v, Name as n, EdgeClass as ec where e.ParentId = ? and etrack.ParentId = e.Id "
    "and etrack.NameId = ? and ev.ParentId = etrack.Id and ev.NameId = -1 and v.Id = ev.ValueId "
    "and e.NameId = n.Id and e.Id = ec.Id order by v.Value asc",
    "select e.Id, e.NameId, n.UriId, e.ParentId, ec.ClassId, e.SharingMode from Value as v, Edge as ev, "
    "Edge as etoc, Edge as e, Name as n, EdgeClass as ec where v.PropId = ? and v.AttribId = -1 and v.Value = ? "
    "and ev.ValueId = v.Id and ev.ParentId = etoc.Id and etoc.ParentId = e.Id and e.ParentId = ? "
    "and e.NameId = n.Id and e.Id = ec.Id",
    "select v.Value from Edge as er, Edge as ev, Value as v where er.ParentId = ? and er.NameId = ? "
    "and er.Id = ev.ParentId and ev.NameId = -1 and ev.ValueId = v.Id",
    "select e.Id, e.NameId, n.UriId, ec.ClassId, e.SharingMode From Edge as er, Edge as ep, Value as v, "
    "Edge as e, Name as n, EdgeClass as ec where v.PropId = :prop and v.AttribId = -1 and v.Value = :v "
    "and ep.ValueId = v.Id and er.Id = ep.ParentId and (er.Flags & 16) = 0 and e.Id = er.ParentId "
    "and e.NameId = n.Id and ec.Id = e.Id and v.Value = :v collate binary",
    "select count(*) from (select 1 from Edge where ParentId = ? and NameId = ? limit ?)",
    "select ev.ValueId from Edge as ep, Edge as ev where ep.ParentId = ? and ep.NameId = ? and ev.ParentId = ep.Id "
    "and ev.NameId = -1",
    "select 1 from Edge as ev, Edge as ep where ev.ValueId = ? and ev.NameId = -1 and ep.Id = ev.ParentId "
    "and +ep.ParentId = ? and ep.NameId = ?",
    "select v.Value from Edge as e, Edge as es, Edge as ep, Edge as ev, Value as v where e.Id = ? "
    "and es.ParentId = e.ParentId and es.Id <> e.Id and ep.ParentId = es.Id and ep.NameId = ? "
    "and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId",
    "select ev.Id, v.Id, v.Value from Edge as ep, Edge as ev, Value as v where ep.ParentId = ? and ep.NameId = ? "
    "and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId",
    "update Edge set ValueId = ? where Id = ?",
    "update Value set cRef = cRef - 1 where Id = :vid",
    "select v.Value from Edge as ep, Edge as epv, Value as v where ep.ParentId = ? and ep.NameId = ? "
    "and (ep.Flags & 16)  = 0 and epv.ParentId = ep.Id and epv.NameId = -1 and v.Id = epv.ValueId",
    "select distinct td.Id, ec.ClassId From ThumbDirty as td, EdgeClass as ec where ec.Id = td.Id",
    "select v.Value from Edge as er, Edge as erv, Value as v where er.ParentId = ? and er.NameId = ? "
    "and erv.ParentId = er.Id and (er.Flags & 16) = 16 and erv.NameId = -1 and v.Id = erv.ValueId",
    "select er.Id, v.Value from Edge as e, EdgeClass as ec, ClassAncestor as ca, Edge as er, Edge as ev, Value as v "
    "where e.ParentId = :id and ec.Id = e.Id and ca.Id = ec.ClassId and er.ParentId = e.Id "
    "and ((ca.AncestorId = :cid1 and er.NameId = :nid1) "
    "or (ca.AncestorId = :cid2 and er.NameId = :nid2 and (er.Flags & 16) = 16) "
    "or (ca.AncestorId = :cid3 and er.NameId = :nid3 and (er.Flags & 16) = 16) "
    "or (ca.AncestorId = :cid4 and er.NameId = :nid4 and (er.Flags & 16) = 0)) "
    "and ev.ParentId = er.Id and ev.NameId = -1 and v.Id = ev.ValueId order by er.Id",
    "select er.Id, v.Value from Edge as et, Edge as etv, Value as vt, Value as vp, Edge as epv, Edge as ep, "
    "EdgeClass as ec, ClassAncestor as ca, Edge as er, Edge as ev, Value as v where et.ParentId = ? "
    "and et.NameId = ? and etv.ParentId = et.Id and etv.NameId = -1 and vt.Id = etv.ValueId and vp.PropId = ? "
    "and vp.AttribId = -1 and vp.Value = vt.Value and epv.ValueId = vp.Id and epv.NameId = -1 "
    "and ep.Id = epv.ParentId and ec.Id = ep.ParentId and ca.Id = ec.ClassId and ca.AncestorId = ? "
    // "+er.Id": sorting the few rows found keeps SQLite from walking every Edge row in id
    // order to avoid the sort (minutes on a library of a few thousand objects).
    "and er.ParentId = ep.ParentId and er.NameId = ? and ev.ParentId = er.Id and ev.NameId = -1 "
    "and v.Id = ev.ValueId order by +er.Id",
    "select er.Id, v.Value from Edge as et, Edge as etv, Value as vt, Value as vp, Edge as epv, Edge as ep, "
    "EdgeClass as ec, ClassAncestor as ca, Edge as er, Edge as ev, Value as v where et.ParentId = ? "
    "and et.NameId = ? and etv.ParentId = et.Id and etv.NameId = -1 and vt.Id = etv.ValueId and vp.PropId = ? "
    "and vp.AttribId = -1 and vp.Value = vt.Value and epv.ValueId = vp.Id and epv.NameId = -1 "
    "and ep.Id = epv.ParentId and ec.Id = ep.ParentId and ca.Id = ec.ClassId and ca.AncestorId = ? "
    "and er.ParentId = ep.ParentId and er.NameId = ? and (er.Flags & 16) == ? and ev.ParentId = er.Id "
    "and ev.NameId = -1 and v.Id = ev.ValueId order by +er.Id",
    "select v.Value from Edge as er, Edge as et, Edge as ev, Value as v where er.Id = ? "
    "and et.ParentId = er.ParentId and et.NameId = ? and ev.ParentId = et.Id and ev.NameId = -1 and v.Id = ev.ValueId",
    "select Id, IdRes from ThumbGen where Id = ?",
    "delete from ThumbGen where Id = ?",
    "insert into ThumbGen (Id, IdRes) values (?, ?)",
    // Only the processed container's mark goes: marks added meanwhile stay for the next run.
    "delete from ThumbDirty where Id = ?",
    // The rows of SelectObjectAndWriteTimeByResource for every child object of a folder
    // at once, in this join order: through the parent index from the folder down, never
    // through the collated path index.
    "select er.ParentId, v.Value, vt.Value from Edge as e cross join Edge as er cross join Edge as ep "
    "cross join Value as v cross join Edge as ert cross join Value as vt cross join EdgeClass as ec "
    "where e.ParentId = :folder and er.ParentId = e.Id and er.NameId = :prop and (er.Flags & 16) = 0 "
    "and ep.ParentId = er.Id "
    "and v.Id = ep.ValueId and +v.PropId = :prop and +v.AttribId = -1 and ert.ParentId = er.Id "
    "and ert.NameId = :attrT and vt.Id = ert.ValueId and ec.Id = er.ParentId",
};
}

// The view points into constant storage and stays valid for the whole run. Its parameters are
// still to be bound: plain "?" count from left to right, while a repeated name such as ":v" is one
// parameter bound once. Some pairs share an order, so one set of bindings serves both: the insert
// into MediaScan and the full update by Path both take AutoType first and Path seventh. Reordering
// columns in one of them would silently store values in the wrong places. Where "?1" and "?2" are
// written, the number counts and not the place: the parent id is 1 although the name, 2, comes
// first.
std::string_view StoreSqlText(StoreSql statement)
{
    // The index is not checked, so the value must be below StoreSql::Count; Count itself would
    // read one past the last entry. The value 0 gives kBeginTransactionSql.
    return kTexts[static_cast<size_t>(statement)];
}
