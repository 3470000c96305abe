#pragma once

class TMainForm;
class TXtForm;
class TYhtjForm;
class TYhxgForm;
class TSptjForm;
class TSpxgForm;
class TXstjForm;
class TXsmxForm;
class TXscxForm;
class TRjForm;
class TQxsmForm;
class TDy58Form;
class TDy76Form;
class TillWindow;

// The long-lived windows of the program, created once at start-up in this order and
// kept until the program ends. Windows reach each other through these, by the named
// functions that each window declares for it; a window calls only windows of its own
// library or of a library below it (see README's layout), and the main window, which
// lies above all others, only through `till`.
struct Forms {
    TMainForm *main = nullptr;
    TillWindow *till = nullptr; // the main window, as the windows below it see it
    TXtForm *xt = nullptr;
    TYhtjForm *yhtj = nullptr;
    TYhxgForm *yhxg = nullptr;
    TSptjForm *sptj = nullptr;
    TSpxgForm *spxg = nullptr;
    TXstjForm *xstj = nullptr;
    TXsmxForm *xsmx = nullptr;
    TXscxForm *xscx = nullptr;
    TRjForm *rj = nullptr;
    TQxsmForm *qxsm = nullptr;
    TDy58Form *dy58 = nullptr;
    TDy76Form *dy76 = nullptr;
};

Forms &forms();
