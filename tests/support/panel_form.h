#pragma once
// Panel files that tests write: the form builder's wrapping around panels of the test's own.
#include <string>

// A panel (resource number n, widget "PANEL" for the first, "PANELn" for others): its own
// properties, then a vertical layout of the items.
inline std::string PanelForm(int resource, const std::string& items,
                             const std::string& properties = {}) {
    const std::string n = std::to_string(resource);
    return "<widget class=\"QWidget\" name=\"PANEL" + (resource == 1 ? std::string() : n) +
           "\">\n<property name=\"resource\" stdset=\"0\"><number>" + n + "</number></property>\n" +
           properties + "\n<layout class=\"QVBoxLayout\" name=\"rows" + n + "\">\n" + items +
           "\n</layout>\n</widget>\n";
}

// A panel file that holds the panels.
inline std::string PanelFile(const std::string& panels) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui "
           "version=\"4.0\">\n<class>Panels</class>\n"
           "<widget class=\"QWidget\" name=\"Panels\">\n" +
           panels + "</widget>\n</ui>\n";
}
