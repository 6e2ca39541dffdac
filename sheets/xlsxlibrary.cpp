/*
 * Loads libxlsxwriter at run time and fills a Library table with each function the XLSX writer
 * calls. load() does the work, and library() keeps its result in a function-local static. A failed
 * load is therefore not retried, and every caller gets the same table or the same reason.
 */
#include "sheets/xlsxlibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace sheets::xlsx {

namespace {

// The result of one load attempt. ok is set only when every function was found, and error holds
// the dynamic linker's message or the last missing name.
struct Loaded
{
    Library library;
    QString error;
    bool ok = false;
};

Loaded load()
{
    Loaded loaded;
    // Never closed: the functions stay valid for the life of the program.
    void *handle = dlopen(TESSIVAR_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle) {
        loaded.error = QString::fromLocal8Bit(dlerror());
        return loaded;
    }
    bool all = true;
    // Every name is looked up even after one is missing, so error names the last function that
    // failed, not the first.
    auto find = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function) {
            loaded.error = QStringLiteral("%1 has no %2").arg(QLatin1String(TESSIVAR_XLSXWRITER_SONAME),
                                                             QLatin1String(name));
            all = false;
        }
    };
    Library &l = loaded.library;
// Each use assigns the Library member of that name from the symbol of the same name, so the list
// must match Library's members.
#define TESSIVAR_XLSX_FIND(name) find(l.name, #name);
    TESSIVAR_XLSX_FIND(workbook_new_opt)
    TESSIVAR_XLSX_FIND(workbook_add_worksheet)
    TESSIVAR_XLSX_FIND(workbook_add_format)
    TESSIVAR_XLSX_FIND(workbook_set_properties)
    TESSIVAR_XLSX_FIND(workbook_set_custom_property_string)
    TESSIVAR_XLSX_FIND(workbook_close)
    TESSIVAR_XLSX_FIND(lxw_workbook_free)
    TESSIVAR_XLSX_FIND(format_set_bold)
    TESSIVAR_XLSX_FIND(format_set_bg_color)
    TESSIVAR_XLSX_FIND(format_set_font_color)
    TESSIVAR_XLSX_FIND(format_set_num_format)
    TESSIVAR_XLSX_FIND(worksheet_set_column)
    TESSIVAR_XLSX_FIND(worksheet_freeze_panes)
    TESSIVAR_XLSX_FIND(worksheet_autofilter)
    TESSIVAR_XLSX_FIND(worksheet_write_blank)
    TESSIVAR_XLSX_FIND(worksheet_write_number)
    TESSIVAR_XLSX_FIND(worksheet_write_datetime)
    TESSIVAR_XLSX_FIND(worksheet_write_string)
    TESSIVAR_XLSX_FIND(lxw_strerror)
#undef TESSIVAR_XLSX_FIND
    loaded.ok = all;
    return loaded;
}

} // namespace

const Library *library(QString *error)
{
    // Initialised once, under the language's guard for static locals, and reused by every later
    // call.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

} // namespace sheets::xlsx
