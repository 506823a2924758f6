#include "AppObjectTestHelpers.h"

#include "Lumaro/library/AppObject.h"

HRESULT CreateTestApp(const std::string& userDataFolder, ILumaro** app)
{
    return AppObject::Create(L"/opt/lumaro/", std::wstring(userDataFolder.begin(), userDataFolder.end()), nullptr,
                             app);
}
