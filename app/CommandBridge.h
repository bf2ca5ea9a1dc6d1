#pragma once
// The one way the main window's menu and toolbar commands reach the command
// object: setOrvFnc picks the command object's handler by a command code;
// getOrvFnc hands out data the command object and the options hold.

#include <string>

// The argument of a command: a number, or the file or model name of the
// commands that take one (codeA 2 and 1003). The string stays the caller's
// and must live until setOrvFnc returns.
union unionType {
    double value;
    std::string* text;
};

inline unionType commandValue(double value)
{
    unionType u;
    u.value = value;
    return u;
}

inline unionType commandText(std::string* text)
{
    unionType u;
    u.text = text;
    return u;
}

// Runs the handler of codeA with (value, codeB, codeC, codeD) and answers
// its result, 0 for success. 1 without a command object or for a code
// without a handler.
int setOrvFnc(unionType value, int codeA, int codeB, int codeC, int codeD);

// codeE 1: the options datum a (see OrvFunctionality::getGlobalVariablesData)
// into out; codeE 2: nothing, 1; codeE 100: the command object into out (an
// OrvFunctionality**) and its address as the answer; other codes 1.
int getOrvFnc(void* out, int codeE, int a, int b, int c);
