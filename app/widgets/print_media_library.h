#pragma once

#include <QString>

class PrintMedia;

// Finds and loads the print plug-in (kFileName) at the first print or preview, so that starting the
// program loads neither Qt Print Support nor Qt PDF. The plug-in lies beside the binary that holds
// this code: libApp.so in the program's folder, or a test or benchmark program in the build's bin
// folder. The plug-in stays loaded; later calls answer it at once.
class PrintMediaLibrary {
public:
    static constexpr char kFileName[] = "libGridwrightPrint.so";

    // The plug-in, or null with a one-line reason in `error` naming the file.
    static const PrintMedia* load(QString* error);
};
