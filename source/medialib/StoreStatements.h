#pragma once
// The statement table of a store connection: every query the store runs, prepared
// once at Open in this order and addressed by its number.
#include <string_view>

enum class StoreSql : int {
    BeginTransaction,
    CommitTransaction,
    RollbackTransaction,
    SelectFileProp,
    UpdateFileProp,
    InsertFileProp,
    DeleteUnusedValues,
    SelectName,
    InsertName,
    FindName,
    SelectUriByPrefix,
    UpdateUri,
    InsertUri,
    SelectValue,
    InsertValue,
    SelectClass,
    InsertClass,
    SelectClassAncestors,
    InsertClassAncestor,
    SelectClassByFullName,
    SelectEdgeClass,
    UpdateEdgeClass,
    InsertEdgeClass,
    SelectNamespaces,
    InsertEdge,
    FindChildByTitle,
    Count
};

std::string_view StoreSqlText(StoreSql statement);
