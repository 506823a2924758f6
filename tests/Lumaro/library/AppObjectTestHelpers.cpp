#include "AppObjectTestHelpers.h"

#include "Lumaro/library/AppObject.h"

#include <fstream>
#include <iterator>
#include <sstream>

HRESULT CreateTestApp(const std::string& userDataFolder, ILumaro** app)
{
    return AppObject::Create(L"/opt/lumaro/", std::wstring(userDataFolder.begin(), userDataFolder.end()),
                             nullptr, nullptr, nullptr, app);
}

int ThreadNice(const std::string& taskFolder)
{
    std::ifstream file(taskFolder + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Field 19 of the line; the state (field 3) comes first after the name.
    for (int at = 3; at <= 19; ++at)
        fields >> field;
    return std::atoi(field.c_str());
}
