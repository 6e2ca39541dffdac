/*
 * Appends the translated reference for the typed library id to the reference text, then clears the
 * id field.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "editor/references.h"

void Scrivane::on_btEdtRefLib_clicked()
{
    editor::appendParagraph(ui->txtEdtRef, references::translate(ui->lnEdtLibId->text()));
    ui->lnEdtLibId->clear();
}
