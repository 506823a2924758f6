#pragma once
// Who set a property element's value (type library LumaroUIExt); kept in the low two
// bits of the element's flags.
enum SourceType : int {
    srctNonuser = 0,
    srctUser = 1,
};
