/*
 * Exercises reference counting and interface lookup on an object with two interface branches, and
 * the smart pointer that holds it. Compile-time checks first fix the shape of the interfaces. The
 * tests then pass a flag into the object, which its destructor sets, so that each step can tell
 * whether the object is still alive. Raw pointers appear where ownership leaves the smart pointer,
 * and there the references have to be balanced by hand.
 */
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {
// Interfaces are bare vtables: no data, no virtual destructor, abstract.
static_assert(sizeof(IUnknown) == sizeof(void*));
static_assert(sizeof(IStream) == sizeof(void*));
static_assert(sizeof(IDispatch) == sizeof(void*));
// A virtual destructor would take up vtable slots and shift the methods of derived interfaces away
// from where COM callers expect them.
static_assert(!std::has_virtual_destructor_v<IUnknown>);
static_assert(!std::has_virtual_destructor_v<IStream>);
static_assert(!std::has_virtual_destructor_v<IDispatch>);
static_assert(std::is_abstract_v<IStream>);

struct IFirst : IUnknown {
    static constexpr GUID Iid = MakeGuid("5D0F6C41-8A3B-4E1D-9A60-0B7C1E2F3A01");
    virtual int First() = 0;
};

struct ISecond : IUnknown {
    static constexpr GUID Iid = MakeGuid("5D0F6C41-8A3B-4E1D-9A60-0B7C1E2F3A02");
    virtual int Second() = 0;
};

// Base names the parent interface, so that a query for ISecond succeeds although Counted lists
// just IFirst and IThird.
struct IThird : ISecond {
    static constexpr GUID Iid = MakeGuid("5D0F6C41-8A3B-4E1D-9A60-0B7C1E2F3A03");
    using Base = ISecond;
    virtual int Third() = 0;
};

class Counted : public ComObject<IFirst, IThird> {
public:
    explicit Counted(bool* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { *destroyed_ = true; }

    int First() override { return 1; }
    int Second() override { return 2; }
    int Third() override { return 3; }

private:
    // Points to a flag owned by the test. The flag has to outlive the object, because the
    // destructor writes through it.
    bool* destroyed_;
};

TEST(ComObject, IUnknownIsTheSameThroughEveryInterface)
{
    bool destroyed = false;
    ComPtr<Counted> object = MakeComObject<Counted>(&destroyed);
    ASSERT_TRUE(object);

    ComPtr<IFirst> first;
    ComPtr<IThird> third;
    ASSERT_EQ(S_OK, object.As(&first));
    ASSERT_EQ(S_OK, object.As(&third));
    // The two interface bases are separate subobjects at different addresses. Without that
    // difference the identity check below would prove nothing.
    ASSERT_NE(static_cast<void*>(first.Get()), static_cast<void*>(third.Get()));

    ComPtr<IUnknown> viaFirst;
    ComPtr<IUnknown> viaThird;
    ASSERT_EQ(S_OK, first.As(&viaFirst));
    ASSERT_EQ(S_OK, third.As(&viaThird));
    EXPECT_EQ(viaFirst.Get(), viaThird.Get());
    EXPECT_EQ(viaFirst.Get(), object->Identity());

    // The parent named by Base is answered, and calls land in the right slots.
    ComPtr<ISecond> second;
    ASSERT_EQ(S_OK, viaFirst.As(&second));
    EXPECT_EQ(1, first->First());
    EXPECT_EQ(2, second->Second());
    EXPECT_EQ(3, third->Third());

    ComPtr<IStream> stream;
    EXPECT_EQ(E_NOINTERFACE, object.As(&stream));
    EXPECT_FALSE(stream);
    EXPECT_EQ(E_POINTER, object->QueryInterface(IFirst::Iid, nullptr));
}

TEST(ComObject, LastReleaseDestroys)
{
    bool destroyed = false;
    {
        ComPtr<Counted> object = MakeComObject<Counted>(&destroyed);
        ComPtr<IFirst> first;
        ASSERT_EQ(S_OK, object.As(&first));
        object.Reset();
        EXPECT_FALSE(destroyed);
        // After the Reset only first holds a reference, so AddRef returns 2 and Release goes back
        // to 1.
        EXPECT_EQ(2u, first->AddRef());
        EXPECT_EQ(1u, first->Release());
    }
    EXPECT_TRUE(destroyed);
}

// An object whose destructor reaches itself through a raw pointer, as a window message
// does that comes while the last reference is released.
class Reentered : public ComObject<IFirst> {
public:
    explicit Reentered(bool* taken) : taken_(taken) {}
    // The count is already zero when this runs, so the attempt is expected to come back empty and
    // store false.
    ~Reentered() override { *taken_ = static_cast<bool>(ReferenceIfAlive(this)); }

    int First() override { return 1; }

private:
    bool* taken_;
};

TEST(ComObject, AReferenceIsTakenOnlyWhileTheObjectLives)
{
    bool destroyed = false;
    ComPtr<Counted> object = MakeComObject<Counted>(&destroyed);
    {
        const ComPtr<Counted> kept = ReferenceIfAlive(object.Get());
        ASSERT_TRUE(kept);
        object.Reset();
        EXPECT_FALSE(destroyed) << "the reference taken keeps it";
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(ReferenceIfAlive<Counted>(nullptr));

    // Once the count reached zero no reference is handed out: a plain AddRef here would
    // bring the object back and destroy it a second time.
    bool taken = true;
    // The temporary holds the sole reference, so its Reset runs the destructor within this
    // statement. Because taken starts as true, finding false afterwards also proves that the
    // destructor ran.
    MakeComObject<Reentered>(&taken).Reset();
    EXPECT_FALSE(taken);
}

TEST(ComPtr, AttachDetachCopyTo)
{
    bool destroyed = false;
    ComPtr<Counted> object = MakeComObject<Counted>(&destroyed);
    IFirst* raw = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IFirst::Iid, reinterpret_cast<void**>(&raw)));

    ComPtr<IFirst> attached;
    attached.Attach(raw); // takes over the reference QueryInterface gave
    IFirst* copied = nullptr;
    ASSERT_EQ(S_OK, attached.CopyTo(&copied));
    EXPECT_EQ(raw, copied);
    // CopyTo added a reference of its own, and a raw pointer does not give it back by itself.
    copied->Release();

    IFirst* detached = attached.Detach();
    EXPECT_FALSE(attached);
    EXPECT_EQ(raw, detached);
    object.Reset();
    EXPECT_FALSE(destroyed);
    // Detach gave up the pointer without releasing it, so with object reset this is the last
    // reference.
    detached->Release();
    EXPECT_TRUE(destroyed);
}

TEST(ComPtr, AddressOfReleasesTheOldReference)
{
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    ComPtr<IFirst> pointer = MakeComObject<Counted>(&firstDestroyed);
    ComPtr<Counted> other = MakeComObject<Counted>(&secondDestroyed);
    // Taking the address of pointer releases the first object before the query writes over it;
    // otherwise that reference would be lost and the object would leak.
    ASSERT_EQ(S_OK, other->QueryInterface(IFirst::Iid, reinterpret_cast<void**>(&pointer)));
    EXPECT_TRUE(firstDestroyed);
    other.Reset();
    // The query gave pointer its own reference, which keeps the second object alive after other
    // lets go.
    EXPECT_FALSE(secondDestroyed);
    pointer = nullptr;
    EXPECT_TRUE(secondDestroyed);
}
}
