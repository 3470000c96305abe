#pragma once

class TXtForm;
class TYhtjForm;
class TYhxgForm;
class TSptjForm;
class TSpxgForm;
class TQxsmForm;

// The admin library's long-lived windows: the settings window and the dialogs it opens
// (users, goods, the permission notes). The shell creates them at start-up and frees
// them at the end.
struct AdminForms {
    TXtForm *xt = nullptr;
    TYhtjForm *yhtj = nullptr;
    TYhxgForm *yhxg = nullptr;
    TSptjForm *sptj = nullptr;
    TSpxgForm *spxg = nullptr;
    TQxsmForm *qxsm = nullptr;
};

AdminForms &adminForms();
