#pragma once

class TXstjForm;
class TXsmxForm;
class TXscxForm;
class TRjForm;

// The records library's long-lived windows: the sales statistics and the windows it
// opens (details, query, the day's closing). The shell creates them at start-up and
// frees them at the end.
struct RecordsForms {
    TXstjForm *xstj = nullptr;
    TXsmxForm *xsmx = nullptr;
    TXscxForm *xscx = nullptr;
    TRjForm *rj = nullptr;
};

RecordsForms &recordsForms();
