#pragma once
// The field of a parameter record: the byte offset of a member of a standard-layout
// parameter block, where the host's attribute reader stores the value.
#include <cstddef>

#define EFFECT_FIELD(Block, member) static_cast<LONG>(offsetof(Block, member))

// The one description of an effect's own element: its records, no child name.
#define EFFECT_TABLE(records)                                                                                          \
    ChildPropertyTable                                                                                                 \
    {                                                                                                                  \
        nullptr, records, static_cast<LONG>(sizeof(records) / sizeof(records[0])), 0                                   \
    }
