// Functions of the sample's second unit, whose name contains the first one's ("main").
#pragma once

int DomainArea(int Width, int Height);
namespace sample {
int Scale(int Value);
}

extern const int kDomainAreaLine;
extern const int kScaleLine;
