// A three-deep call chain of the sample that raises at its end, by code or by a fault.
#pragma once

enum class TChainRaise { Code, NullWrite, DivisionByZero, StackOverflow };

/// Calls ChainMiddle, which calls ChainRaise; returns only when nothing was raised.
void ChainOuter(TChainRaise How);

/// Source lines: the raise (or fault) in ChainRaise and the calls in the two levels above it.
extern const int kChainRaiseLine[3];
extern const int kChainMiddleCallLine;
extern const int kChainOuterCallLine;
