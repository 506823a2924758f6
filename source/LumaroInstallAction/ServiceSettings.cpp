/*
 * Gives the services their descriptions and failure actions. ConfigureServices builds the table
 * and opens the manager once, then Configure opens the services one after the other, so one that
 * cannot be opened does not keep the next from being set. Results of the changes are not looked
 * at.
 */
#include "LumaroInstallAction/ServiceSettings.h"

#include <string>
#include <vector>

namespace {

struct ServiceSetting {
    const wchar_t* name;
    int descriptionText;
    DWORD resetPeriodSeconds;
    // Taken in order, one per failure; the last repeats for further failures until the reset
    // period passes without one. The closing SC_ACTION_NONE is therefore what ends the restarts.
    std::vector<SC_ACTION> actions;
};

void Configure(SC_HANDLE manager, const InstallContext& context, const ServiceSetting& setting)
{
    // SERVICE_START is needed besides SERVICE_CHANGE_CONFIG because the failure actions contain a
    // restart.
    ServiceHandle service(OpenServiceW(manager, setting.name,
                                       SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG));
    if (!service)
        return;
    std::wstring description = context.Text(setting.descriptionText);
    SERVICE_DESCRIPTIONW descriptionInfo{description.data()};
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &descriptionInfo);
    // A copy, because the structure below takes a non-const pointer and setting is const.
    std::vector<SC_ACTION> actions = setting.actions;
    wchar_t none[] = L"";
    SERVICE_FAILURE_ACTIONSW failureActions{setting.resetPeriodSeconds, none, none, static_cast<DWORD>(actions.size()),
                                            actions.data()};
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions);
}

}

void ConfigureServices(const InstallContext& context)
{
    const ServiceSetting settings[] = {
        {MediaServerServiceName, IDS_MEDIA_SERVER_DESCRIPTION, 60, {{SC_ACTION_RESTART, 5000}, {SC_ACTION_NONE, 0}}},
        {MonitorServiceName,
         IDS_MONITOR_DESCRIPTION,
         10,
         {{SC_ACTION_RESTART, 3000}, {SC_ACTION_RESTART, 3000}, {SC_ACTION_NONE, 0}}},
    };
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return;
    for (const ServiceSetting& setting : settings)
        Configure(manager.Get(), context, setting);
}
