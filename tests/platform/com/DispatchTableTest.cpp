/*
 * Drives a COM object through IDispatch the way a script does: names become DISPIDs, and Invoke
 * finds a member by DISPID and call flags, converts the arguments and calls the C++ method.
 * ICalculator and its table describe the members, and Calculator supplies only the bodies, leaving
 * the dispatch work to DispatchImpl. Arguments packs values into DISPPARAMS in the reversed order
 * that Invoke expects, and the fixture's Call sends them. The tests then compare return codes,
 * converted results and the reported index of a bad argument.
 */
#include "platform/com/DispatchTable.h"
#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
// The members cover the parameter shapes the table has to handle: numbers, strings, a raw VARIANT,
// booleans, interface pointers, indexed properties and a method with no parameters. A trailing
// pointer parameter carries the result and is not counted among the caller's arguments.
struct ICalculator : IDispatch {
    static constexpr GUID Iid = MakeGuid("A1B2C3D4-1111-4222-8333-444455556666");

    virtual HRESULT Subtract(LONG minuend, LONG subtrahend, LONG* difference) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Describe(const OLECHAR* prefix, VARIANT suffix, BSTR* text) = 0;
    virtual HRESULT get_Item(LONG index, VARIANT* item) = 0;
    virtual HRESULT put_Item(LONG index, VARIANT item) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT Self(ICalculator** self) = 0;
    virtual HRESULT IsSame(ICalculator* other, VARIANT_BOOL* same) = 0;
    virtual HRESULT Fail() = 0;
};

constexpr DISPID DispSubtract = 1;
constexpr DISPID DispName = 2;
constexpr DISPID DispDescribe = 3;
constexpr DISPID DispItem = 4;
constexpr DISPID DispEnabled = 5;
constexpr DISPID DispSelf = 6;
constexpr DISPID DispIsSame = 7;
constexpr DISPID DispFail = 8;

// A property's get and put are separate entries sharing one name and one DISPID, so the call flags
// decide which of them runs. The extra 1 on Describe goes with its suffix, which may be left out:
// one or two arguments are accepted, none is refused.
inline constexpr DispatchEntry CalculatorDispatch[] = {
    DispatchMethod<&ICalculator::Subtract>(L"Subtract", DispSubtract),
    DispatchPropertyGet<&ICalculator::get_Name>(L"Name", DispName),
    DispatchPropertyPut<&ICalculator::put_Name>(L"Name", DispName),
    DispatchMethod<&ICalculator::Describe>(L"Describe", DispDescribe, 1),
    DispatchPropertyGet<&ICalculator::get_Item>(L"Item", DispItem),
    DispatchPropertyPut<&ICalculator::put_Item>(L"Item", DispItem),
    DispatchPropertyGet<&ICalculator::get_Enabled>(L"Enabled", DispEnabled),
    DispatchPropertyPut<&ICalculator::put_Enabled>(L"Enabled", DispEnabled),
    DispatchMethod<&ICalculator::Self>(L"Self", DispSelf),
    DispatchMethod<&ICalculator::IsSame>(L"IsSame", DispIsSame),
    DispatchMethod<&ICalculator::Fail>(L"Fail", DispFail),
};

class Calculator : public ComObject<DispatchImpl<ICalculator, CalculatorDispatch>> {
public:
    HRESULT Subtract(LONG minuend, LONG subtrahend, LONG* difference) override
    {
        *difference = minuend - subtrahend;
        return S_OK;
    }

    HRESULT get_Name(BSTR* name) override { return name_.CopyTo(name); }

    HRESULT put_Name(BSTR name) override
    {
        name_ = Bstr(BstrView(name));
        return S_OK;
    }

    // A null prefix counts as empty. An omitted suffix arrives as VT_ERROR with
    // DISP_E_PARAMNOTFOUND, the automation marker for a missing argument, and not as VT_EMPTY. A
    // suffix of another type adds nothing. The returned BSTR belongs to the caller.
    HRESULT Describe(const OLECHAR* prefix, VARIANT suffix, BSTR* text) override
    {
        std::wstring result(prefix ? prefix : L"");
        if (suffix.vt == VT_ERROR && suffix.scode == DISP_E_PARAMNOTFOUND)
            result += L" (no suffix)";
        else if (suffix.vt == VT_BSTR)
            result += L" " + std::wstring(suffix.bstrVal, SysStringLen(suffix.bstrVal));
        *text = SysAllocString(result.c_str());
        return S_OK;
    }

    HRESULT get_Item(LONG index, VARIANT* item) override
    {
        // Valid indexes are 0 to 2. The check comes before items_ is touched, and its error code
        // must reach the Invoke caller unchanged.
        if (index < 0 || index >= 3)
            return DISP_E_BADINDEX;
        // VariantCopy releases what the destination holds before it copies, so item must already
        // be an initialised VARIANT.
        return VariantCopy(item, &items_[index]);
    }

    HRESULT put_Item(LONG index, VARIANT item) override
    {
        if (index < 0 || index >= 3)
            return DISP_E_BADINDEX;
        return VariantCopy(&items_[index], &item);
    }

    HRESULT get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = enabled_;
        return S_OK;
    }

    HRESULT put_Enabled(VARIANT_BOOL enabled) override
    {
        // Stored exactly as received, without normalising. A test that finds VARIANT_TRUE after
        // putting 5 therefore knows that the conversion happened before this call.
        enabled_ = enabled;
        return S_OK;
    }

    HRESULT Self(ICalculator** self) override
    {
        *self = this;
        // An interface pointer handed out must carry its own reference, which the receiver
        // releases. Without it, clearing the result VARIANT would take away a reference someone
        // else still holds.
        AddRef();
        return S_OK;
    }

    // Both sides are compared as ICalculator pointers, and a null other simply gives
    // VARIANT_FALSE.
    HRESULT IsSame(ICalculator* other, VARIANT_BOOL* same) override
    {
        *same = other == static_cast<ICalculator*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // E_ABORT is not one of the DISP_E codes, so a test can tell the member's own failure from one
    // raised by the dispatch layer.
    HRESULT Fail() override { return E_ABORT; }

    // Public so that a test can read the stored value directly, without going through the
    // conversion of a property get.
    VARIANT_BOOL enabled_ = VARIANT_FALSE;

private:
    Bstr name_;
    Variant items_[3];
};

// Builds DISPPARAMS from arguments given in call order (it stores them reversed).
class Arguments {
public:
    Arguments(std::initializer_list<Variant> arguments) : values_(arguments.begin(), arguments.end())
    {
        // For Subtract(10, 3) this leaves 3 in rgvarg[0] and 10 in rgvarg[1], so argument i of n
        // ends up at index n - 1 - i.
        std::reverse(values_.begin(), values_.end());
    }

    // A property put: the value is the named DISPID_PROPERTYPUT argument.
    Arguments& Put(Variant value)
    {
        // Named arguments come before the positional ones in rgvarg, so the value goes to the
        // front of the already reversed list. Item(2) = "third" gives rgvarg[0] = "third" and
        // rgvarg[1] = 2. Call this at most once, as there is room for a single name.
        values_.insert(values_.begin(), std::move(value));
        named_ = DISPID_PROPERTYPUT;
        namedCount_ = 1;
        return *this;
    }

    // The result points into this object, at values_ and named_, so it is valid only while the
    // object lives and is not changed. Each call fills the pointers in again, which also makes it
    // right for a copied Arguments, whose parameters_ would otherwise point into the original.
    DISPPARAMS* Get()
    {
        // The callee indexes rgvarg as plain VARIANTs, so this depends on Variant being exactly as
        // large as VARIANT.
        parameters_.rgvarg = values_.empty() ? nullptr : values_.data();
        parameters_.cArgs = static_cast<UINT>(values_.size());
        parameters_.rgdispidNamedArgs = namedCount_ ? &named_ : nullptr;
        parameters_.cNamedArgs = namedCount_;
        return &parameters_;
    }

private:
    std::vector<Variant> values_;
    DISPID named_ = 0;
    UINT namedCount_ = 0;
    DISPPARAMS parameters_{};
};

// Holds one fresh Calculator per test through two pointers: calls go through dispatch_ as a client
// would make them, while object_ gives access to the state behind it.
class DispatchTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        object_ = MakeComObject<Calculator>();
        ASSERT_EQ(S_OK, object_.As(&dispatch_));
    }

    // Takes the arguments by value, so the pointers from Get() refer to this parameter and stay
    // valid throughout Invoke. A braced list at the call site gives the arguments in call order,
    // and an empty one means no arguments.
    HRESULT Call(DISPID id, WORD flags, Arguments arguments, Variant* result = nullptr)
    {
        // No test expects this index, so a value left over from an earlier call cannot pass for a
        // newly reported one.
        argumentError_ = 12345;
        return dispatch_->Invoke(id, IID_NULL, 0, flags, arguments.Get(), result, nullptr, &argumentError_);
    }

    // Takes the length from the BSTR itself and not from a terminator. The value must hold a BSTR,
    // since the type is not checked here.
    std::wstring Text(const Variant& value) { return {value.bstrVal, SysStringLen(value.bstrVal)}; }

    ComPtr<Calculator> object_;
    ComPtr<IDispatch> dispatch_;
    UINT argumentError_ = 0;
};

TEST_F(DispatchTableTest, NamesMatchInAnyCase)
{
    for (const wchar_t* spelling : {L"Subtract", L"subtract", L"SUBTRACT", L"sUbTrAcT"}) {
        LPOLESTR name = const_cast<LPOLESTR>(spelling);
        DISPID id = 0;
        ASSERT_EQ(S_OK, dispatch_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
        EXPECT_EQ(DispSubtract, id);
    }

    LPOLESTR unknown = const_cast<LPOLESTR>(L"Multiply");
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch_->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id));
    // The id started at 0, so this shows that a failed lookup writes DISPID_UNKNOWN and does not
    // leave the output alone.
    EXPECT_EQ(DISPID_UNKNOWN, id);

    // Named parameters are not known, though the member is.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"describe"), const_cast<LPOLESTR>(L"prefix")};
    DISPID ids[2] = {};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch_->GetIDsOfNames(IID_NULL, names, 2, 0, ids));
    // The member's id is filled in even though the call as a whole fails.
    EXPECT_EQ(DispDescribe, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]);

    UINT count = 99;
    ASSERT_EQ(S_OK, dispatch_->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
}

TEST_F(DispatchTableTest, ArgumentsArriveInReverseOrderAndAreConverted)
{
    Variant result;
    ASSERT_EQ(S_OK, Call(DispSubtract, DISPATCH_METHOD, {Variant(LONG(10)), Variant(LONG(3))}, &result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(7, result.lVal);

    result.Clear();
    ASSERT_EQ(S_OK, Call(DispSubtract, DISPATCH_METHOD, {Variant(L"100"), Variant(2.5)}, &result));
    // 2.5 is rounded to the even neighbour 2, and the text "100" becomes a number, so the result
    // is 100 - 2 = 98. Rounding half up would give 97.
    EXPECT_EQ(98, result.lVal);

    // No result asked for.
    EXPECT_EQ(S_OK, Call(DispSubtract, DISPATCH_METHOD, {Variant(LONG(1)), Variant(LONG(1))}));
}

TEST_F(DispatchTableTest, PropertyPutAndGet)
{
    ASSERT_EQ(S_OK, Call(DispName, DISPATCH_PROPERTYPUT, Arguments{}.Put(Variant(L"Lumaro"))));
    Variant name;
    ASSERT_EQ(S_OK, Call(DispName, DISPATCH_PROPERTYGET, {}, &name));
    ASSERT_EQ(VT_BSTR, name.vt);
    EXPECT_EQ(L"Lumaro", Text(name));

    // Scripts ask for a method or a property get at once.
    name.Clear();
    ASSERT_EQ(S_OK, Call(DispName, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &name));
    EXPECT_EQ(L"Lumaro", Text(name));

    // An indexed property: the index is positional, the value named.
    ASSERT_EQ(S_OK, Call(DispItem, DISPATCH_PROPERTYPUT, Arguments{Variant(LONG(2))}.Put(Variant(L"third"))));
    Variant item;
    ASSERT_EQ(S_OK, Call(DispItem, DISPATCH_PROPERTYGET, {Variant(LONG(2))}, &item));
    EXPECT_EQ(L"third", Text(item));
    // The index converts without trouble, so this error comes from get_Item itself.
    EXPECT_EQ(DISP_E_BADINDEX, Call(DispItem, DISPATCH_PROPERTYGET, {Variant(LONG(7))}, &item));

    // A put without the named value argument.
    EXPECT_EQ(DISP_E_PARAMNOTFOUND, Call(DispName, DISPATCH_PROPERTYPUT, {Variant(L"x")}));
}

TEST_F(DispatchTableTest, BooleansFromScripts)
{
    // Any nonzero number has to become VARIANT_TRUE, which is -1, and not be stored as 5.
    ASSERT_EQ(S_OK, Call(DispEnabled, DISPATCH_PROPERTYPUT, Arguments{}.Put(Variant(LONG(5)))));
    EXPECT_EQ(VARIANT_TRUE, object_->enabled_);
    // Text is converted by its meaning and in any case. Treating every non-empty string as true
    // would fail here.
    ASSERT_EQ(S_OK, Call(DispEnabled, DISPATCH_PROPERTYPUT, Arguments{}.Put(Variant(L"false"))));
    EXPECT_EQ(VARIANT_FALSE, object_->enabled_);
    ASSERT_EQ(S_OK, Call(DispEnabled, DISPATCH_PROPERTYPUT, Arguments{}.Put(Variant(L"True"))));
    Variant enabled;
    ASSERT_EQ(S_OK, Call(DispEnabled, DISPATCH_PROPERTYGET, {}, &enabled));
    EXPECT_EQ(VT_BOOL, enabled.vt);
    EXPECT_EQ(VARIANT_TRUE, enabled.boolVal);
}

TEST_F(DispatchTableTest, MissingOptionalArgument)
{
    Variant text;
    ASSERT_EQ(S_OK, Call(DispDescribe, DISPATCH_METHOD, {Variant(L"plain")}, &text));
    // With one argument the dispatch layer has to supply the missing marker itself. The next call
    // passes that marker explicitly and must look the same to Describe.
    EXPECT_EQ(L"plain (no suffix)", Text(text));

    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    text.Clear();
    ASSERT_EQ(S_OK, Call(DispDescribe, DISPATCH_METHOD, {Variant(L"marked"), Variant(missing)}, &text));
    EXPECT_EQ(L"marked (no suffix)", Text(text));

    text.Clear();
    ASSERT_EQ(S_OK, Call(DispDescribe, DISPATCH_METHOD, {Variant(L"with"), Variant(L"suffix")}, &text));
    EXPECT_EQ(L"with suffix", Text(text));

    // A required argument cannot be marked missing.
    EXPECT_EQ(DISP_E_PARAMNOTOPTIONAL, Call(DispDescribe, DISPATCH_METHOD, {Variant(missing), Variant(L"x")}, &text));
    // prefix is the first of two arguments, so after the reversal it sits at index 1.
    EXPECT_EQ(1u, argumentError_);
}

TEST_F(DispatchTableTest, WrongTypeNamesTheArgument)
{
    Variant result;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(DispSubtract, DISPATCH_METHOD, {Variant(L"ten"), Variant(LONG(3))}, &result));
    EXPECT_EQ(1u, argumentError_); // the first argument sits last in rgvarg
    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(DispSubtract, DISPATCH_METHOD, {Variant(LONG(10)), Variant(L"x")}, &result));
    EXPECT_EQ(0u, argumentError_);
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              Call(DispSubtract, DISPATCH_METHOD, {Variant(LONG(10)), Variant(1e12)}, &result)); // overflow
    // 1e12 is a valid number but lies above 2147483647, the largest LONG. As the last argument it
    // sits at index 0.
    EXPECT_EQ(0u, argumentError_);
    // None of the failed calls above may have written a result.
    EXPECT_EQ(VT_EMPTY, result.vt);
}

TEST_F(DispatchTableTest, WrongCountAndUnknownMembers)
{
    Variant result;
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, Call(DispSubtract, DISPATCH_METHOD, {Variant(LONG(1))}, &result));
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              Call(DispSubtract, DISPATCH_METHOD, {Variant(LONG(1)), Variant(LONG(2)), Variant(LONG(3))}, &result));
    // Describe can do without its suffix but not without its prefix, so an empty list is still too
    // short.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, Call(DispDescribe, DISPATCH_METHOD, {}, &result));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(99, DISPATCH_METHOD, {}, &result));
    // The DISPID exists here and in the next check, but not for the kind of call the flags ask
    // for, which counts as an unknown member.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(DispSubtract, DISPATCH_PROPERTYPUT, Arguments{}.Put(Variant(LONG(1)))));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Call(DispName, DISPATCH_METHOD, {}, &result));

    DISPID named = 5;
    Arguments withName{Variant(LONG(1)), Variant(LONG(2))};
    // The name is set by hand because Put can only produce DISPID_PROPERTYPUT. The two values
    // match Subtract's count, which leaves the named argument as the only thing to refuse. Calling
    // Get() again would undo the two assignments below.
    DISPPARAMS* parameters = withName.Get();
    parameters->rgdispidNamedArgs = &named;
    parameters->cNamedArgs = 1;
    EXPECT_EQ(DISP_E_NONAMEDARGS,
              dispatch_->Invoke(DispSubtract, IID_NULL, 0, DISPATCH_METHOD, parameters, &result, nullptr, nullptr));
    // The interface id parameter of Invoke is reserved and must be IID_NULL. Had the call reached
    // Fail, the result would be E_ABORT.
    EXPECT_EQ(
        DISP_E_UNKNOWNINTERFACE,
        dispatch_->Invoke(DispFail, IID_IUnknown, 0, DISPATCH_METHOD, Arguments{}.Get(), &result, nullptr, nullptr));

    // The member's own failure comes back as it is.
    EXPECT_EQ(E_ABORT, Call(DispFail, DISPATCH_METHOD, {}, &result));
}

TEST_F(DispatchTableTest, ObjectsInAndOut)
{
    Variant self;
    ASSERT_EQ(S_OK, Call(DispSelf, DISPATCH_METHOD, {}, &self));
    ASSERT_EQ(VT_DISPATCH, self.vt);
    // The object comes back as the same IDispatch pointer the client already holds, so comparing
    // pointers is enough.
    EXPECT_EQ(dispatch_.Get(), self.pdispVal);

    Variant same;
    // Passing the returned VARIANT back in shows that an IDispatch argument is turned into the
    // ICalculator pointer the method expects.
    ASSERT_EQ(S_OK, Call(DispIsSame, DISPATCH_METHOD, {self}, &same));
    EXPECT_EQ(VARIANT_TRUE, same.boolVal);

    same.Clear();
    VARIANT nothing;
    VariantInit(&nothing);
    nothing.vt = VT_NULL;
    // VT_NULL is accepted where an object is expected, unlike the LONG further down, and IsSame
    // then answers false.
    ASSERT_EQ(S_OK, Call(DispIsSame, DISPATCH_METHOD, {Variant(nothing)}, &same));
    EXPECT_EQ(VARIANT_FALSE, same.boolVal);

    EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(DispIsSame, DISPATCH_METHOD, {Variant(LONG(1))}, &same));
}
}
