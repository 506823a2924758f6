#pragma once
// The repeated child records of the list: pane buttons, class images and extra columns,
// each kind a contiguous array that the host's child loader fills through the control's
// IControlChildren, and the class-image index that finds an item's icon by its class.
#include "LumaroControls/SkinFields.h"
#include "idl/SkinAttributes.h"

#include <string_view>
#include <vector>

struct PaneButton {
    SkinText id;
    SkinHandle iconNosel;
    SkinHandle iconFocus;
    SkinHandle iconPressed;
    SkinText action;
    BYTE enabled = 0;
    SkinText tooltip;
};

struct ClassImage {
    SkinText id;
    SkinHandle source;
    SkinText itemClass;
};

struct ListColumn {
    SkinText id;
    SkinMargin marginText{};
    SkinHandle fontNosel;
    SkinHandle fontSel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
};

extern const PropertyTable kPaneButtonRecords[5];
extern const PropertyTable kClassImageRecords[2];
extern const PropertyTable kListColumnRecords[5];

// One kind of child record: added with an id, found and removed by exact id (a null id
// matches the first record without one), moved before or after another.
template <class Record>
class ChildRecords {
public:
    Record* Add(const wchar_t* id)
    {
        Record& record = records_.emplace_back();
        record.id.Assign(id ? id : L"");
        return &record;
    }

    Record* Find(const wchar_t* id)
    {
        const std::size_t index = IndexOf(id);
        return index < records_.size() ? &records_[index] : nullptr;
    }

    HRESULT Remove(const wchar_t* id)
    {
        const std::size_t index = IndexOf(id);
        if (index >= records_.size())
            return S_FALSE;
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
        return S_OK;
    }

    HRESULT Move(const wchar_t* id, const wchar_t* otherId, bool before)
    {
        const std::size_t index = IndexOf(id);
        if (index >= records_.size())
            return S_FALSE;
        Record moved = records_[index];
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
        std::size_t target = before ? 0 : records_.size();
        if (otherId && *otherId) {
            const std::size_t other = IndexOf(otherId);
            if (other < records_.size())
                target = before ? other : other + 1;
        }
        records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
        return S_OK;
    }

    HRESULT Array(LONG* count, void** first, LONG* itemSize)
    {
        *count = static_cast<LONG>(records_.size());
        *first = records_.empty() ? nullptr : records_.data();
        *itemSize = static_cast<LONG>(sizeof(Record));
        return S_OK;
    }

    std::vector<Record>& Records() { return records_; }
    const std::vector<Record>& Records() const { return records_; }

private:
    std::size_t IndexOf(const wchar_t* id) const
    {
        for (std::size_t index = 0; index < records_.size(); ++index) {
            const std::wstring_view recordId = records_[index].id.Get();
            if (id ? recordId == id : recordId.empty())
                return index;
        }
        return records_.size();
    }

    std::vector<Record> records_;
};

// The class images sorted by id for the lookup by class: the whole class, then without
// its last "."-separated part, until an id matches or nothing is left.
class ClassImageIndex {
public:
    void Build(const std::vector<ClassImage>& images);
    // Null when no image matches (and for an empty class); images as given to Build.
    const ClassImage* Find(const std::vector<ClassImage>& images, std::wstring_view itemClass) const;

private:
    std::vector<std::size_t> sorted_;
};
