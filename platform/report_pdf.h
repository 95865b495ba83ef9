#pragma once
// A report as a PDF file: plain data in, a file out (Qt's QPdfWriter, no widgets). The
// content is laid out top to bottom on A4 pages: the title, the fields as "name: value" lines,
// the tables (a table longer than a page goes on over the next ones), then the chart.
#include <string>
#include <utility>
#include <vector>

struct PdfTable {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

struct PdfChart {
    std::string title;
    std::string xLabel, yLabel;
    std::vector<double> x, y;                    // the curve, x rising
    double setPoint = 0;                         // a dashed line
    double band = 0;                             // the tolerance band: setPoint +- band, shaded
    std::vector<std::pair<double, double>> gaps; // x stretches shaded as not monitored
};

struct PdfDocument {
    std::string title;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<PdfTable> tables;
    PdfChart chart; // drawn when it has points
};

// Writes the document to path (a host path). A program without a Qt GUI application gets
// one for the time of the call, on the offscreen platform when there is no display. 0, or -1
// with *error.
int WritePdfReport(const PdfDocument& document, const char* path, std::string* error);
