#pragma once

#include <xlsxwriter.h>

#include <QString>

// libxlsxwriter, loaded when the first workbook is written. It cannot be
// linked into the program like the other libraries: it packs its files
// with the system's minizip, and QuaZip (which packs the OpenDocument and
// Word files) exports zip functions of the same names but other arguments,
// which the dynamic linker would hand to libxlsxwriter. Loaded with its own
// symbols first (RTLD_DEEPBIND), it finds minizip's and QuaZip keeps its own.
namespace sheets::xlsx {

struct Library
{
#define TESSIVAR_XLSX_FUNCTION(name) decltype(&::name) name = nullptr;
    TESSIVAR_XLSX_FUNCTION(workbook_new_opt)
    TESSIVAR_XLSX_FUNCTION(workbook_add_worksheet)
    TESSIVAR_XLSX_FUNCTION(workbook_add_format)
    TESSIVAR_XLSX_FUNCTION(workbook_set_properties)
    TESSIVAR_XLSX_FUNCTION(workbook_set_custom_property_string)
    TESSIVAR_XLSX_FUNCTION(workbook_close)
    TESSIVAR_XLSX_FUNCTION(lxw_workbook_free)
    TESSIVAR_XLSX_FUNCTION(format_set_bold)
    TESSIVAR_XLSX_FUNCTION(format_set_bg_color)
    TESSIVAR_XLSX_FUNCTION(format_set_font_color)
    TESSIVAR_XLSX_FUNCTION(format_set_num_format)
    TESSIVAR_XLSX_FUNCTION(worksheet_set_column)
    TESSIVAR_XLSX_FUNCTION(worksheet_freeze_panes)
    TESSIVAR_XLSX_FUNCTION(worksheet_autofilter)
    TESSIVAR_XLSX_FUNCTION(worksheet_write_blank)
    TESSIVAR_XLSX_FUNCTION(worksheet_write_number)
    TESSIVAR_XLSX_FUNCTION(worksheet_write_datetime)
    TESSIVAR_XLSX_FUNCTION(worksheet_write_string)
    TESSIVAR_XLSX_FUNCTION(lxw_strerror)
#undef TESSIVAR_XLSX_FUNCTION
};

// The library with every function found; nullptr, with why in `error`, when
// it cannot be loaded.
const Library *library(QString *error);

} // namespace sheets::xlsx
