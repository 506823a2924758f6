/*
 * Moves property bags between memory and encrypted registry values. A save runs the bag through
 * SerialiseBag and CryptProtectData, then writes the bytes to the user's hive itself or passes
 * them as Base64 text to the machine component. A load undoes these steps through ReadPlainValue
 * and PropertyBag::LoadFromStream. The value name goes into both encryption and decryption, so a
 * value has to be loaded under the name it was saved with. Results travel as HRESULTs inside the
 * file and end in the trace log, not with the caller.
 */
#include "common/PropertyBagStore.h"

#include "common/ElevatedObjects.h"
#include "common/PropertyBag.h"
#include "common/SystemQueries.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "idl/MachineComponent.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemoryStream.h"
#include "platform/crypto/DataProtection.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/ShellRegistry.h"

#include <vector>

namespace {

HRESULT SerialiseBag(ILumaroPropertyBag* bag, std::vector<BYTE>& bytes)
{
    ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr))
        hr = PropertyBag::SaveToStream(stream.Get(), bag);
    STATSTG status{};
    if (SUCCEEDED(hr))
        hr = stream->Stat(&status, STATFLAG_NONAME);
    // Saving leaves the position behind the last byte written; without this rewind the read below
    // would get nothing and end as STG_E_READFAULT.
    if (SUCCEEDED(hr))
        hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    bytes.resize(static_cast<std::size_t>(status.cbSize.QuadPart));
    ULONG read = 0;
    hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return SUCCEEDED(hr) && read != bytes.size() ? STG_E_READFAULT : hr;
}

HRESULT CreateMachineComponent(ComPtr<IMachineComponent>& component)
{
    void** object = reinterpret_cast<void**>(&component);
    // Elevation exists from Windows NT 6 on; on older systems the component runs in-process with
    // the caller's own rights.
    if (IsWindowsNt6OrLater())
        return CoCreateInstanceElevated(nullptr, CLSID_MachineComponent, IMachineComponent::Iid, object);
    return CoCreateInstance(CLSID_MachineComponent, nullptr, CLSCTX_INPROC_SERVER, IMachineComponent::Iid, object);
}

HRESULT StoreMachineWide(const wchar_t* key, const wchar_t* name, const std::vector<BYTE>& sealed)
{
    ComPtr<IMachineComponent> component;
    HRESULT hr = CreateMachineComponent(component);
    if (FAILED(hr))
        return hr;
    std::wstring text;
    if (!Base64Encode(sealed.data(), sealed.size(), text))
        return E_OUTOFMEMORY;
    return component->SetMachineBinaryValue(key, name, text.c_str());
}

HRESULT SaveBag(const wchar_t* key, const wchar_t* name, bool perUser, ILumaroPropertyBag* bag)
{
    std::vector<BYTE> plain;
    if (HRESULT hr = SerialiseBag(bag, plain); FAILED(hr))
        return hr;
    std::vector<BYTE> sealed;
    // With UI forbidden the call fails instead of prompting. The machine flag lets other accounts
    // on this computer decrypt the value, which a machine-wide bag needs; without it only the
    // saving user could.
    const DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (perUser ? 0 : CRYPTPROTECT_LOCAL_MACHINE);
    if (!CryptProtectData(plain, name, flags, sealed))
        return HRESULT_FROM_WIN32(GetLastError());
    if (!perUser)
        return StoreMachineWide(key, name, sealed);
    return HRESULT_FROM_WIN32(static_cast<DWORD>(SHRegSetUSValueW(
        key, name, REG_BINARY, sealed.data(), static_cast<DWORD>(sealed.size()), SHREGSET_FORCE_HKCU)));
}

// The decrypted value, or nothing when it is missing or does not decrypt.
std::vector<BYTE> ReadPlainValue(const wchar_t* key, const wchar_t* name, bool perUser)
{
    DWORD type = 0;
    DWORD size = 0;
    // The first call only asks for the size. The flag !perUser makes the lookup skip the user's
    // hive; when it is FALSE, the machine's hive is still the fallback.
    if (SHRegGetUSValueW(key, name, &type, nullptr, &size, !perUser, nullptr, 0) != ERROR_SUCCESS || size == 0)
        return {};
    std::vector<BYTE> sealed(size);
    if (SHRegGetUSValueW(key, name, &type, sealed.data(), &size, !perUser, nullptr, 0) != ERROR_SUCCESS)
        return {};
    // The value may have changed between the two calls: a shorter one is trimmed here, and a
    // longer one has already failed the second call.
    sealed.resize(size);
    std::vector<BYTE> plain;
    if (!CryptUnprotectData(sealed, name, CRYPTPROTECT_UI_FORBIDDEN, plain))
        GetTraceLog().Error1(HRESULT_FROM_WIN32(GetLastError()), L"Protected bag cannot be decrypted", name);
    return plain;
}

} // namespace

void PropertyBagStore::SaveProtected(const wchar_t* key, const wchar_t* name, bool perUser, ILumaroPropertyBag* bag)
{
    if (!key || !name || !bag)
        return;
    GetTraceLog().Error1(SaveBag(key, name, perUser, bag), L"Protected bag not saved", name);
}

void PropertyBagStore::LoadProtected(const wchar_t* key, const wchar_t* name, bool perUser, ILumaroPropertyBag** bag)
{
    if (!bag)
        return;
    *bag = nullptr;
    if (key && name) {
        const std::vector<BYTE> plain = ReadPlainValue(key, name, perUser);
        ComPtr<IStream> stream;
        if (!plain.empty() && SUCCEEDED(MemoryStream::Create(std::span<const BYTE>(plain), &stream))) {
            // This can fail and still set *bag, holding the entries read before the break; that
            // bag is kept.
            const HRESULT hr = PropertyBag::LoadFromStream(stream.Get(), name, bag);
            GetTraceLog().Error1(hr, L"Protected bag read in part", name);
        }
    }
    // Covers a missing key or name, a missing or undecryptable value, and a stream or bag that
    // could not be made.
    if (!*bag)
        PropertyBag::CreateInstance(bag);
}
