#pragma once

class TillWindow;

// The windows below the main window reach it through this: the TillWindow interface,
// set by the shell when it creates the main window and kept until the program ends.
// Each window library above this one keeps its own long-lived windows in a registry
// of its own (receiptForms(), recordsForms(), adminForms(), shellForms()), which the
// shell fills at start-up; a window calls only windows of its own library or of a
// library below it (see README's layout).
struct Forms {
    TillWindow *till = nullptr; // the main window, as the windows below it see it
};

Forms &forms();
