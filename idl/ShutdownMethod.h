#pragma once
// The exit action the user chose when the program ends.
enum ShutdownMethod : int {
    smNil = -1,
    smClose = 0,
    smRestart = 1,
    smReboot = 2,
    smTurnOff = 3,
    smHibernate = 4,
    smStandby = 5,
};
