/*
 * Exercises one-dimensional arrays made by SafeArrayCreateVector: bounds, element copies, locking,
 * refused indexes and reference ownership. The tests free what they put in or let it go out of
 * scope, then read the array again, so an array that only borrowed its elements would show up.
 * Strings rely on a leak checker, while objects are counted through Token.
 */
#include "platform/com/SafeArray.h"
#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct IToken : IUnknown {
    static constexpr GUID Iid = MakeGuid("7E2D4C10-5B3A-4F9E-8D1C-2B3A4C5D6E01");
};

class Token : public ComObject<IToken> {
public:
    explicit Token(int* alive) : alive_(alive) { ++*alive_; }
    ~Token() override { --*alive_; }

private:
    // Borrowed counter, which must outlive every reference to the token, including those held
    // inside arrays.
    int* alive_;
};

TEST(SafeArray, VectorOfBstrCopiesInAndOutAndFreesOnDestroy)
{
    // The arguments are element type, lower bound and element count, so a lower bound of 1 with 3
    // elements gives the bounds 1 to 3 checked below.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, 3);
    ASSERT_NE(nullptr, array);
    VARTYPE type = VT_EMPTY;
    ASSERT_EQ(S_OK, SafeArrayGetVartype(array, &type));
    EXPECT_EQ(VT_BSTR, type);
    LONG lower = 0, upper = 0;
    ASSERT_EQ(S_OK, SafeArrayGetLBound(array, 1, &lower));
    ASSERT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
    EXPECT_EQ(1, lower);
    EXPECT_EQ(3, upper);

    BSTR mine = SysAllocString(L"second");
    LONG index = 2;
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, mine));
    SysFreeString(mine); // the array holds its own copy

    // The element comes out as another copy, which the caller has to free apart from the array's
    // own.
    BSTR out = nullptr;
    ASSERT_EQ(S_OK, SafeArrayGetElement(array, &index, &out));
    EXPECT_EQ(std::wstring(L"second"), std::wstring(out, SysStringLen(out)));
    SysFreeString(out);

    index = 3;
    BSTR replaced = SysAllocString(L"third");
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, replaced));
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, replaced)); // frees the previous copy
    SysFreeString(replaced);

    // The strings still in the array are freed here; AddressSanitizer reports a leak otherwise.
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));
}

TEST(SafeArray, LockedArrayRefusesDestroy)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 4);
    ASSERT_NE(nullptr, array);
    void* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
    // With a lower bound of 0 the raw index 3 is also the array index 3, the last of four
    // elements, which is read back below through SafeArrayGetElement.
    static_cast<LONG*>(data)[3] = 77;
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(array));
    // Locks are counted: access makes it 1, this lock 2 and the unlock 1 again, so destroying is
    // still refused. Only SafeArrayUnaccessData brings it to 0, after which one more unlock is an
    // error.
    ASSERT_EQ(S_OK, SafeArrayLock(array));
    ASSERT_EQ(S_OK, SafeArrayUnlock(array));
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(array));
    ASSERT_EQ(S_OK, SafeArrayUnaccessData(array));
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnlock(array));

    LONG index = 3;
    LONG value = 0;
    ASSERT_EQ(S_OK, SafeArrayGetElement(array, &index, &value));
    EXPECT_EQ(77, value);
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));
}

TEST(SafeArray, BadIndexIsRefused)
{
    // Lower bound 5 with 2 elements makes 5 and 6 the valid indexes. The loop tries the neighbours
    // on both sides, 4 and 7, and a negative index.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 5, 2);
    ASSERT_NE(nullptr, array);
    BYTE value = 1;
    for (LONG index : {4, 7, -5}) {
        EXPECT_EQ(DISP_E_BADINDEX, SafeArrayPutElement(array, &index, &value)) << index;
        EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetElement(array, &index, &value)) << index;
    }
    LONG bound = 0;
    // Dimensions count from 1, so for a vector both 2 and 0 are out of range.
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetLBound(array, 2, &bound));
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetUBound(array, 0, &bound));
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_R8, 0, 1));
}

TEST(SafeArray, ObjectAndVariantElementsHoldReferences)
{
    int alive = 0;
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(nullptr, objects);
    ASSERT_NE(nullptr, variants);
    {
        ComPtr<Token> token = MakeComObject<Token>(&alive);
        LONG index = 0;
        ASSERT_EQ(S_OK, SafeArrayPutElement(objects, &index, token->Identity()));
        Variant element(token->Identity());
        index = 1;
        ASSERT_EQ(S_OK, SafeArrayPutElement(variants, &index, &element));
    }
    // The local pointer and the local variant are gone, so the references in the two arrays are
    // what keeps the token alive.
    EXPECT_EQ(1, alive);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(S_OK, SafeArrayCopy(variants, &copy));
    EXPECT_EQ(S_OK, SafeArrayDestroy(objects));
    EXPECT_EQ(S_OK, SafeArrayDestroy(variants));
    // Both source arrays are destroyed, so the copy must have taken a reference of its own.
    EXPECT_EQ(1, alive);

    Variant holder;
    holder.vt = VT_ARRAY | VT_VARIANT;
    // The variant becomes the owner of the array. Clearing it destroys the copy with its elements,
    // so `copy` must not be destroyed separately.
    holder.parray = copy;
    holder.Clear();
    EXPECT_EQ(0, alive);
}
}
