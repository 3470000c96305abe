#pragma once

class TMainForm;

// The shell's long-lived window: the main window, created first at start-up and the
// parent of every other long-lived window. Only the shell (and the tests) know its
// class; the windows below reach it as forms().till.
struct ShellForms {
    TMainForm *main = nullptr;
};

ShellForms &shellForms();
