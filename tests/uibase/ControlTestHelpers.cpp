/*
 * Loads the test plug-in for the lifetime of one object and makes control elements through its
 * exported class factory, reporting load and creation errors as GoogleTest failures that let the
 * calling test run on.
 */
#include "uibase/ControlTestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TestPluginLibrary::TestPluginLibrary()
{
    handle_ = dlopen(LUMARO_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        ADD_FAILURE() << "cannot load the test plug-in: " << dlerror();
        return;
    }
    getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle_, "DllGetClassObject"));
    EXPECT_NE(getClassObject_, nullptr) << "the test plug-in exports no DllGetClassObject";
}

TestPluginLibrary::~TestPluginLibrary()
{
    // Unloading may unmap the code behind elements made by CreateElement, so tests must release
    // those elements before this object goes away.
    if (handle_)
        dlclose(handle_);
}

ComPtr<IControlElement> TestPluginLibrary::CreateElement(REFCLSID clsid)
{
    ComPtr<IControlElement> element;
    if (!getClassObject_) {
        ADD_FAILURE() << "the test plug-in is not loaded";
        return element;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject_(clsid, IClassFactory::Iid, reinterpret_cast<void**>(&factory));
    EXPECT_EQ(hr, S_OK) << "DllGetClassObject";
    if (factory) {
        hr = factory->CreateInstance(nullptr, IControlElement::Iid, reinterpret_cast<void**>(&element));
        EXPECT_EQ(hr, S_OK) << "CreateInstance";
    }
    return element;
}
