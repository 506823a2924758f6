/*
 * Registers a class factory in the class table and creates objects through it, checking the result
 * codes and, for several failures, that the out pointer stays empty. The fixture registers the
 * class before a test and revokes it afterwards, with the cookie linking the two steps. The module
 * lock test goes round the table and calls its factory directly, watching a per-module lock that
 * live objects and server locks hold.
 */
#include "platform/com/ClassFactory.h"
#include "platform/com/Stream.h"

#include <gtest/gtest.h>

namespace {
struct IGreeter : IUnknown {
    static constexpr GUID Iid = MakeGuid("9B1E33A0-2C4D-4F5E-8A7B-6C5D4E3F2A10");
    virtual int Greet() = 0;
};

constexpr CLSID CLSID_Greeter = MakeGuid("9B1E33A0-2C4D-4F5E-8A7B-6C5D4E3F2A11");
constexpr CLSID CLSID_Unregistered = MakeGuid("9B1E33A0-2C4D-4F5E-8A7B-6C5D4E3F2A12");

class Greeter : public ComObject<IGreeter> {
public:
    int Greet() override { return 42; }
};

class ClassTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        ComPtr<IClassFactory> factory = MakeComObject<ClassFactory<Greeter>>();
        ASSERT_EQ(
            S_OK,
            CoRegisterClassObject(CLSID_Greeter, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    }

    void TearDown() override
    {
        // A test that revokes the class itself sets the cookie to zero, so that the class is not
        // revoked a second time here.
        if (cookie_) {
            EXPECT_EQ(S_OK, CoRevokeClassObject(cookie_));
        }
    }

    DWORD cookie_ = 0;
};

TEST_F(ClassTableTest, CreatesARegisteredClass)
{
    ComPtr<IGreeter> greeter;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_ALL, IGreeter::Iid, reinterpret_cast<void**>(&greeter)));
    EXPECT_EQ(42, greeter->Greet());

    // The class is found this time but does not implement the interface asked for, which gives a
    // different error from an unregistered class.
    ComPtr<IStream> wrong;
    EXPECT_EQ(E_NOINTERFACE,
              CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_ALL, IID_IStream, reinterpret_cast<void**>(&wrong)));
    EXPECT_FALSE(wrong);
}

TEST_F(ClassTableTest, UnknownClassIsNotRegistered)
{
    ComPtr<IGreeter> greeter;
    EXPECT_EQ(
        REGDB_E_CLASSNOTREG,
        CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_ALL, IGreeter::Iid, reinterpret_cast<void**>(&greeter)));
    EXPECT_FALSE(greeter);
}

TEST_F(ClassTableTest, AggregationIsRefused)
{
    ComPtr<IGreeter> outer = MakeComObject<Greeter>();
    ComPtr<IUnknown> inner;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_Greeter, outer.Get(), CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    EXPECT_FALSE(inner);
}

TEST_F(ClassTableTest, RevokedClassIsGone)
{
    ASSERT_EQ(S_OK, CoRevokeClassObject(cookie_));
    EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(cookie_));
    cookie_ = 0;
    ComPtr<IGreeter> greeter;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_Greeter, nullptr, CLSCTX_ALL, IGreeter::Iid, reinterpret_cast<void**>(&greeter)));
}
// Declared but not defined: the types serve just as template arguments that keep two module locks
// apart.
struct FirstModule;
struct SecondModule;

class CountedGreeter : public ComObject<IGreeter> {
public:
    int Greet() override { return 7; }

private:
    // Held as a member so that the lock lasts exactly as long as the object does.
    ModuleObjectLock<FirstModule> lock_;
};

TEST(ModuleLockTest, LiveObjectsAndServerLocksKeepTheirModuleLocked)
{
    EXPECT_FALSE(ModuleLock<FirstModule>::IsLocked());
    ComPtr<IClassFactory> factory = MakeComObject<ClassFactory<CountedGreeter, FirstModule>>();
    ComPtr<IGreeter> greeter;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IGreeter::Iid, reinterpret_cast<void**>(&greeter)));
    EXPECT_TRUE(ModuleLock<FirstModule>::IsLocked());
    EXPECT_FALSE(ModuleLock<SecondModule>::IsLocked()) << "each module counts apart";
    // This drops the last reference, which destroys the greeter and its lock_ with it.
    greeter = nullptr;
    EXPECT_FALSE(ModuleLock<FirstModule>::IsLocked());
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_TRUE(ModuleLock<FirstModule>::IsLocked());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_FALSE(ModuleLock<FirstModule>::IsLocked());
    factory = nullptr;
    EXPECT_FALSE(ModuleLock<FirstModule>::IsLocked()) << "the class object itself does not count";
}
}
