#pragma once
// The shape of the television picture: 4:3, 16:9, or square pixels (the screen's own shape).
enum TVAspect : int {
    tvaStandard = 0,
    tvaWide = 1,
    tvaSquarePixel = 2,
};
