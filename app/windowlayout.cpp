// The window's layouts, shortcuts and remembered state. The form places its
// widgets and gives them their names, captions and parents; here each page
// gets Qt layouts over those same widgets, so the window grows from a size
// that fits a 1280 x 720 screen to a full 4K one. Laying a widget out never
// changes its parent, except for the two splitters, whose panes are plain
// containers named pane* (see tests/tst_form.cpp).
#include "app/scrivane.h"
#include "app/themecolours.h"
#include "ui_scrivane.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// kMargin pads pages and group boxes through setLayoutOf. kSpacing separates the items in every
// box and grid built here.
constexpr int kMargin = 6;
constexpr int kSpacing = 4;

// restoreWindowState reads and saveWindowState writes these QSettings keys, so the two must use
// the same names.
const QLatin1String kGeometryKey("window/geometry");
const QLatin1String kTabKey("window/tab");
const QLatin1String kViewerSplitKey("window/viewerSplitter");
const QLatin1String kNotesSplitKey("window/notesSplitter");

// What the window opens at the first time: room for every page without being
// a small window on a large screen, never larger than the screen.
constexpr QSize kFirstSize(1280, 800);

// One item of a box: a widget, a nested layout, or nullptr for a stretch.
struct Item
{
    // These constructors are not explicit, so a brace list can mix widgets, layouts and nullptr,
    // each converting to an Item.
    Item(QWidget *w) : widget(w) {}
    Item(QLayout *l) : layout(l) {}
    Item(std::nullptr_t) {}
    QWidget *widget = nullptr;
    QLayout *layout = nullptr;
    // With stretch 0 an item keeps its size hint, and spare room goes to stretched items.
    int stretch = 0;
};

// Returns a copy of the item with the stretch set; the Item passed in is unchanged.
Item stretched(Item item, int stretch)
{
    item.stretch = stretch;
    return item;
}

// Margins default to 0, so nested boxes add no padding; setLayoutOf later sets the margins of the
// outermost one. A nullptr item always becomes addStretch(1), which pushes the items after it to
// the far end.
template <typename Box> Box *box(std::initializer_list<Item> items, int margin = 0)
{
    auto *layout = new Box;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(kSpacing);
    for (const Item &item : items) {
        if (item.widget)
            layout->addWidget(item.widget, item.stretch);
        else if (item.layout)
            layout->addLayout(item.layout, item.stretch);
        else
            layout->addStretch(1);
    }
    return layout;
}

QHBoxLayout *row(std::initializer_list<Item> items)
{
    return box<QHBoxLayout>(items);
}

QVBoxLayout *column(std::initializer_list<Item> items)
{
    return box<QVBoxLayout>(items);
}

// Gives `owner` (a page or a group box) its layout. A group box keeps room
// for its title at the top.
void setLayoutOf(QWidget *owner, QLayout *layout)
{
    // A group box gets kMargin + 2 = 8 pixels at the top and 6 on the other sides.
    const int top = qobject_cast<QGroupBox *>(owner) ? kMargin + 2 : kMargin;
    layout->setContentsMargins(kMargin, top, kMargin, kMargin);
    owner->setLayout(layout);
}

// Size limits the form set for its fixed geometry; layouts decide now.
void freeSize(QWidget *widget)
{
    // The minimum is reset to 0 and the maximum to QWIDGETSIZE_MAX, so only the layout limits the
    // widget.
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// A text box or list that takes the room added to its page, from a small
// height that still shows a few lines.
void growing(QWidget *widget, int minimumHeight)
{
    freeSize(widget);
    widget->setMinimumHeight(minimumHeight);
    // The widget's policy is Expanding in both directions, and its minimum height is kept as the
    // floor.
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The radio buttons of a group, top to bottom in the form's order, whatever
// their number.
QVBoxLayout *radioColumn(QGroupBox *group)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(2);
    // Only direct children are taken, so a radio button inside a nested widget stays out of the
    // column.
    for (QRadioButton *radio : group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
        layout->addWidget(radio);
    layout->addStretch(1);
    return layout;
}

// The same in two columns, row by row, for a group of tall choices.
QGridLayout *radioGrid(QGroupBox *group)
{
    auto *layout = new QGridLayout;
    layout->setSpacing(kSpacing);
    int index = 0;
    for (QRadioButton *radio : group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly)) {
        // Radio buttons fill the grid row by row: index 0 goes to (0,0), 1 to (0,1), 2 to (1,0)
        // and 3 to (1,1).
        layout->addWidget(radio, index / 2, index % 2);
        ++index;
    }
    // The row after the last filled one takes the spare height. With 3 radio buttons index ends at
    // 3, rows 0 and 1 hold them and row 2 stretches. With 4 radio buttons the stretch lands on row
    // 3 and row 2 stays empty.
    layout->setRowStretch(index / 2 + 1, 1);
    return layout;
}

// A splitter pane: the widgets go into it and keep whether they were hidden.
QWidget *pane(QSplitter *splitter, const char *name, QLayout *layout,
              const QList<QWidget *> &widgets)
{
    // setLayout moves the widgets into the new container, and a widget moved to a new parent can
    // end up hidden. Each flag is recorded here first and restored afterwards, so the form's own
    // visibility is kept.
    QList<bool> hidden;
    for (QWidget *widget : widgets)
        hidden << widget->isHidden();
    auto *container = new QWidget(splitter);
    container->setObjectName(QLatin1String(name));
    // A pane has no margins of its own; the page around the splitter supplies the padding.
    layout->setContentsMargins(0, 0, 0, 0);
    container->setLayout(layout);
    splitter->addWidget(container);
    for (int i = 0; i < widgets.size(); ++i)
        widgets.at(i)->setHidden(hidden.at(i));
    return container;
}

// This is an event filter on the application object that runs a callback on each application
// palette change. It is parented to the window, so it is deleted with the window, and deleting a
// filter removes it from the application.
class PaletteWatch : public QObject
{
public:
    PaletteWatch(QObject *parent, std::function<void()> changed)
        : QObject(parent), m_changed(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            m_changed();
        // Returning false never consumes the event, so the application and other filters still
        // receive it.
        return false;
    }

private:
    std::function<void()> m_changed;
};

QKeySequence tabKey(int index)
{
    // Index 0 gives Ctrl+1 and index 8 gives Ctrl+9. Callers stay below nine tabs.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index));
}

QString withShortcut(const QString &tip, const QKeySequence &keys)
{
    const QString key = keys.toString(QKeySequence::NativeText);
    // "Save" with Ctrl+S becomes "Save (Ctrl+S)", using the platform's native key text. An empty
    // tip gives the key alone.
    return tip.isEmpty() ? key : tip + QStringLiteral(" (") + key + QLatin1Char(')');
}

} // namespace

// The steps run in order: size bounds are freed, each page's layout is built, and then the colours
// are adapted over the whole tree. Adapting last means the panes and splitters created here are
// covered too.
void Scrivane::setUpWindowLayout()
{
    // The form's bounds were those of its fixed geometry.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    auto *central = new QVBoxLayout;
    central->setContentsMargins(2, 2, 2, 0);
    central->addWidget(ui->tabWidget);
    ui->centralWidget->setLayout(central);

    // Tab names whole, across the top where they read as words.
    QTabWidget *tabs = ui->tabWidget;
    // Elision is off on both the tab widget and its bar, and the bar does not spread its tabs.
    // Whole names that overflow scroll with the buttons instead of being cut.
    tabs->setTabPosition(QTabWidget::North);
    tabs->setElideMode(Qt::ElideNone);
    tabs->setUsesScrollButtons(true);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
    tabs->tabBar()->setExpanding(false);

    // -- Viewer: the Selection beside the finding, split by the user ---------------
    {
        // Neither pane can be collapsed to zero width by dragging the handle.
        auto *splitter = new QSplitter(Qt::Horizontal, ui->Viewer);
        splitter->setObjectName(QStringLiteral("splViewer"));
        splitter->setChildrenCollapsible(false);
        growing(ui->treeViewerIssues, 120);
        growing(ui->txtViewerIssue, 160);
        ui->lnViewerClient->setMinimumHeight(0);
        // The list of widgets given to pane is the one whose hidden state is kept, so it has to
        // match the widgets placed in the layout.
        pane(splitter, "paneViewerList",
             column({ui->cbViewerStatusFilter, stretched(ui->treeViewerIssues, 1),
                     row({ui->lbViewerClient, stretched(ui->lnViewerClient, 1)}), ui->btViewerSort,
                     ui->btViewerEditSel, ui->btViewerRemSel, ui->btViewerMergtSel,
                     ui->btViewerExport, ui->btViewerSessClose}),
             {ui->cbViewerStatusFilter, ui->treeViewerIssues, ui->lbViewerClient,
              ui->lnViewerClient, ui->btViewerSort, ui->btViewerEditSel, ui->btViewerRemSel,
              ui->btViewerMergtSel, ui->btViewerExport, ui->btViewerSessClose});
        pane(splitter, "paneViewerFinding",
             column({stretched(ui->txtViewerIssue, 1), ui->gbViewerStatus}),
             {ui->txtViewerIssue, ui->gbViewerStatus});
        // When the window widens, the finding pane takes the added width and the list keeps its
        // own. The 300:1000 start is replaced if restoreWindowState finds a saved state.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({300, 1000});

        // Row 0 holds the status controls and row 1 the current-status label across all four
        // columns. Row 2 puts the host table over three columns, with its button top-aligned in
        // the fourth.
        auto *status = new QGridLayout;
        status->setSpacing(kSpacing);
        status->addWidget(ui->cbViewerStatus, 0, 0);
        status->addWidget(ui->deViewerStatusDate, 0, 1);
        status->addWidget(ui->lnViewerStatusComment, 0, 2);
        status->addWidget(ui->btViewerSetStatus, 0, 3);
        status->addWidget(ui->lbViewerStatusNow, 1, 0, 1, 4);
        status->addWidget(ui->tblViewerHostStatus, 2, 0, 1, 3);
        status->addWidget(ui->btViewerSetHostStatus, 2, 3, Qt::AlignTop);
        // Only the comment column stretches, so the combo box, date and button keep their hinted
        // widths.
        status->setColumnStretch(2, 1);
        ui->cbViewerStatus->setMinimumWidth(130);
        ui->tblViewerHostStatus->setMinimumHeight(70);
        // The host table stays between 70 and 110 pixels high, so the finding text above takes the
        // added height.
        ui->tblViewerHostStatus->setMaximumHeight(110);
        setLayoutOf(ui->gbViewerStatus, status);
        setLayoutOf(ui->Viewer, column({splitter}));
    }

    // -- Editor -------------------------------------------------------------------
    {
        // Each text group with its paste and save buttons on its left.
        for (QTextEdit *text : {ui->txtEdtDesc, ui->txtEdtImpact, ui->txtEdtRecomm})
            growing(text, 32);
        setLayoutOf(ui->gbEdtDesc, column({ui->txtEdtDesc}));
        setLayoutOf(ui->gbEdtImpact, column({ui->txtEdtImpact}));
        setLayoutOf(ui->gbEdtRecomm, column({ui->txtEdtRecomm}));
        growing(ui->txtEdtRef, 32);
        setLayoutOf(ui->gbEdtReferences,
                    column({stretched(ui->txtEdtRef, 1),
                            row({ui->lbEdtLibId, ui->lnEdtLibId, ui->plnEdtLibId, ui->hlnEdtLibId,
                                 stretched(ui->btEdtRefLib, 1)})}));
        growing(ui->listEdtAffected, 32);
        setLayoutOf(ui->gbEdtAffected,
                    column({stretched(ui->listEdtAffected, 1), ui->btEdtRefAffIps}));

        // Column 0 stacks each group's paste and save buttons over a stretch, so they sit at the
        // top. Rows share the height at 3:2:3:3 for description, impact, recommendation and
        // references.
        auto *texts = new QGridLayout;
        texts->setSpacing(kSpacing);
        const struct
        {
            QPushButton *paste;
            QPushButton *save;
            // group is an Item, so the last row can hold a layout: references beside affected
            // hosts, at 3:2.
            Item group;
            int stretch;
        } rows[] = {
            {ui->ptxtEdtDesc, ui->stxtEdtDesc, ui->gbEdtDesc, 3},
            {ui->ptxtEdtImpact, ui->stxtEdtImpact, ui->gbEdtImpact, 2},
            {ui->ptxtEdtRecomm, ui->stxtEdtRecomm, ui->gbEdtRecomm, 3},
            {ui->ptxtEdtRef, ui->stxtEdtRef,
             row({stretched(ui->gbEdtReferences, 3), stretched(ui->gbEdtAffected, 2)}), 3},
        };
        int line = 0;
        for (const auto &r : rows) {
            texts->addLayout(column({r.paste, r.save, nullptr}), line, 0);
            // Each row's Item carries either a widget or a layout, and the matching add call is
            // chosen here.
            if (r.group.widget)
                texts->addWidget(r.group.widget, line, 1);
            else
                texts->addLayout(r.group.layout, line, 1);
            texts->setRowStretch(line, r.stretch);
            ++line;
        }
        texts->setColumnStretch(1, 1);

        // The grid has four rows: the vector with its paste button, the slider, the value with
        // info, and the severity with the calculate button. Column 3 takes the spare width.
        auto *cvss = new QGridLayout;
        cvss->setSpacing(kSpacing);
        cvss->addWidget(ui->lbEdtCvssString, 0, 0);
        cvss->addWidget(ui->lnEdtCvssString, 0, 1, 1, 3);
        cvss->addWidget(ui->plnEdtCvssString, 0, 4);
        cvss->addWidget(ui->lbEdtCvssSlider, 1, 0);
        cvss->addWidget(ui->hsEdtCvssSlider, 1, 1, 1, 4);
        cvss->addWidget(ui->lbEdtCvssVal, 2, 0);
        cvss->addWidget(ui->sbEdtCvssVal, 2, 1);
        cvss->addWidget(ui->ssbCvssval, 2, 2);
        cvss->addWidget(ui->lbEdtCvssInfo, 2, 3, 1, 2);
        cvss->addWidget(ui->lbEdtSeverity, 3, 0);
        cvss->addWidget(ui->cbEdtSeverity, 3, 1, 1, 2);
        cvss->addWidget(ui->btEdtCvssCalc, 3, 3, 1, 2);
        cvss->setColumnStretch(3, 1);
        ui->lbEdtCvssInfo->setMinimumWidth(110);
        setLayoutOf(ui->gbEdtCvss, cvss);

        // The keywords fill what the score group beside them leaves; the
        // finding's texts above take the rest.
        growing(ui->txtEdtKw, 40);
        // An Ignored vertical policy means the keyword list's size hint never makes the bottom row
        // taller. It only takes the height the score group beside it sets.
        ui->txtEdtKw->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        setLayoutOf(ui->gbEdtKeywords, column({row({stretched(ui->lnEdtKwAdd, 1), ui->btEdtKwAdd}),
                                               stretched(ui->txtEdtKw, 1)}));
        ui->gbEdtKeywords->setMinimumWidth(180);

        // Only the texts grid is stretched, so added height goes to the finding's texts. The
        // title, status and bottom rows keep their hinted heights.
        auto *left = column({
            row({ui->lbEdtTitle, ui->plnEdtTitle, stretched(ui->lnEdtTitle, 1), ui->btEdtAdd2Sel}),
            stretched(texts, 1),
            row({ui->lbEdtStatus, ui->cbEdtStatus, ui->deEdtStatusDate,
                 stretched(ui->lnEdtStatusComment, 1), ui->btEdtSetStatus}),
            row({column({stretched(ui->gbEdtKeywords, 1), ui->btEdtRepText}), ui->gbEdtCvss,
                 column({ui->btEdtAddIssue, ui->btEdtUpdateIssue, ui->btEdtRemIssue, nullptr,
                         ui->btEdtEvidence, ui->btEdtClearAll})}),
        });

        // Each import choice sits above or beside its inputs, with columns 1 and 2 sharing the
        // spare width equally.
        auto *scope = new QGridLayout;
        scope->setSpacing(kSpacing);
        scope->addWidget(ui->rbEdtImpList, 0, 0, 1, 3);
        scope->addWidget(ui->rbEdtImpNmap, 1, 0, 1, 3);
        scope->addWidget(ui->btEdtImpList, 2, 0);
        scope->addWidget(ui->lnEdtImpList, 2, 1, 1, 2);
        scope->addWidget(ui->rbEdtImpIp, 3, 0);
        scope->addWidget(ui->lnEdtImpIp, 3, 1, 1, 2);
        scope->addWidget(ui->rbEdtImpRange, 4, 0, 1, 3);
        scope->addWidget(ui->lnEdtImpRStart, 5, 0, 1, 2);
        scope->addWidget(ui->lnEdtImpREnd, 5, 2);
        scope->addLayout(
            row({ui->lbEdtImportPort, ui->lnEdtImportPortN, ui->cbEdtImportPortT, nullptr}), 6, 0,
            1, 3);
        scope->addWidget(ui->btEdtImport, 7, 0, 1, 3);
        scope->setColumnStretch(1, 1);
        scope->setColumnStretch(2, 1);
        setLayoutOf(ui->gbEdtImportScope, scope);
        growing(ui->listEdtScope, 60);
        auto *right = column({ui->gbEdtImportScope, ui->lbEdtScope, stretched(ui->listEdtScope, 1),
                              ui->btEdtImportScopeRem, ui->btEdtAdd2Affected});
        // The page splits 3:1, with the editing column on the left and the scope column on the
        // right, 8 pixels apart.
        auto *page = row({stretched(left, 3), stretched(right, 1)});
        page->setSpacing(kMargin + 2);
        ui->gbEdtImportScope->setMinimumWidth(270);
        setLayoutOf(ui->Editor, page);
    }

    // -- Search ---------------------------------------------------------------------
    {
        setLayoutOf(ui->gbSearchOptions,
                    column({row({ui->rbSearchIssues, ui->rbSearchKeywords, ui->rbSearchLibrary}),
                            row({stretched(ui->lnSearchText, 1), ui->plnSearchText})}));
        setLayoutOf(
            ui->gbSearchIssues,
            column({ui->lbSearchIssues, row({ui->rbSearchIssueTitle, ui->rbSearchIssueText})}));
        setLayoutOf(ui->gbSearchLibrary,
                    column({ui->lbSearchLib, row({ui->rbSearchLibTitle, ui->rbSearchLibText})}));
        auto *database = new QGridLayout;
        database->setSpacing(kSpacing);
        database->addWidget(ui->lbSetIssDb, 0, 0, 1, 2);
        database->addWidget(ui->lbSetIssDbVal, 1, 0, 1, 2);
        database->addWidget(ui->lbSetClearDb, 2, 0, 1, 2);
        database->addWidget(ui->btSetClearDb, 3, 0, 1, 2);
        database->addWidget(ui->lbSetNewDb, 4, 0, 1, 2);
        database->addWidget(ui->btSetNewDbPath, 5, 0);
        database->addWidget(ui->lnSetNewDb, 5, 1);
        database->addWidget(ui->btSetNewDbCreate, 6, 0, 1, 2);
        database->setColumnStretch(1, 1);
        setLayoutOf(ui->gbSetDb, database);
        ui->lbSetIssDbVal->setWordWrap(true);
        ui->btSearchMain->setMinimumHeight(40);
        growing(ui->listSearchResults, 100);
        setLayoutOf(ui->gbSearchResults, column({ui->listSearchResults}));

        // The side controls are fixed at 330 pixels, so all added width goes to the results list.
        QWidget *side[] = {ui->gbSearchOptions, ui->btSearchMain,    ui->gbSearchIssues,
                           ui->gbSearchLibrary, ui->btSearchAdd2Sel, ui->gbSetDb};
        for (QWidget *widget : side)
            widget->setFixedWidth(330);
        // The stretch before the database group pins that group to the bottom of the column.
        auto *left =
            column({ui->gbSearchOptions, ui->btSearchMain, ui->gbSearchIssues, ui->gbSearchLibrary,
                    ui->btSearchAdd2Sel, row({ui->btSearchClearOptions, ui->btSearchClrRes}),
                    nullptr, ui->gbSetDb});
        setLayoutOf(ui->Search, row({left, stretched(ui->gbSearchResults, 1)}));
    }

    // -- Library --------------------------------------------------------------------
    {
        growing(ui->txtLibIssue, 120);
        // The list shares its row with the navigation buttons, and the issue text below takes the
        // added height.
        setLayoutOf(ui->LibViewer, column({row({stretched(ui->listLibIssue, 1), ui->btLibPrev,
                                                ui->btLibNext, ui->btLibAdd2IRef}),
                                           stretched(ui->txtLibIssue, 1)}));
    }

    // -- Import ---------------------------------------------------------------------
    {
        growing(ui->listParseIssue, 100);
        setLayoutOf(ui->gbParseIssue, column({ui->listParseIssue}));

        setLayoutOf(
            ui->cbImport2IssDb,
            column({ui->lbImportExistIssues,
                    row({ui->rbImportOwIssues, ui->rbImportMrIssues, ui->rbImportDsIssues})}));

        // Columns 1 and 2 stretch equally, so the paired buttons in row 0 keep equal widths.
        auto *selection = new QGridLayout;
        selection->setSpacing(kSpacing);
        selection->addWidget(ui->btImportSelAll, 0, 0, 1, 2);
        selection->addWidget(ui->btImportUnselAll, 0, 2, 1, 2);
        selection->addWidget(ui->lbImportSelFilter, 1, 0, 1, 4);
        selection->addLayout(row({ui->rbImportSelFilterTitle, ui->rbImportSelFilterText, nullptr}),
                             2, 0, 1, 4);
        selection->addWidget(ui->lnImportSelFilter, 3, 0, 1, 4);
        selection->addWidget(ui->rbImportSelFilterSeverity, 4, 0);
        selection->addWidget(ui->cbImportSelFilterSeverity, 4, 1, 1, 3);
        selection->addWidget(ui->btImportSelFilter, 5, 0, 1, 3);
        selection->addWidget(ui->btImporttClrFilter, 5, 3);
        selection->setColumnStretch(1, 1);
        selection->setColumnStretch(2, 1);
        setLayoutOf(ui->gbImportSelOptions, selection);

        auto *file = new QGridLayout;
        file->setSpacing(kSpacing);
        file->addWidget(ui->lbImportSelFile, 0, 0, 1, 2);
        file->addWidget(ui->btImportBrwFile, 1, 0);
        file->addWidget(ui->lnImportSelFile, 1, 1);
        file->addLayout(row({stretched(ui->btImportParse, 2), stretched(ui->btImportRetest, 1)}), 2,
                        0, 1, 2);
        file->setColumnStretch(1, 1);
        ui->btImportParse->setMinimumHeight(36);
        ui->btImportRetest->setMinimumHeight(36);
        setLayoutOf(ui->gbImportFileOptions, file);

        ui->btImportMain->setMinimumHeight(40);
        setLayoutOf(ui->gbImportIssdbOptions,
                    column({ui->cbImport2IssDb, ui->gbImportSelOptions, ui->btImportEdit,
                            row({ui->btImportRemove, ui->btImportClear}), ui->gbImportFileOptions,
                            nullptr, ui->btImportMain}));
        // The options column is fixed at 310 pixels, so width goes to the parsed list, with the
        // formats group at its minimum of 180.
        ui->gbImportIssdbOptions->setFixedWidth(310);

        setLayoutOf(ui->gbImportFormats, radioColumn(ui->gbImportFormats));
        ui->gbImportFormats->setMinimumWidth(180);
        setLayoutOf(ui->Import, row({stretched(ui->gbParseIssue, 1), ui->gbImportIssdbOptions,
                                     ui->gbImportFormats}));
    }

    // -- Export ---------------------------------------------------------------------
    {
        growing(ui->listExportIssue, 100);
        setLayoutOf(ui->gbExportIssues, column({ui->listExportIssue}));

        auto *filter = new QGridLayout;
        filter->setSpacing(kSpacing);
        filter->addWidget(ui->lbExportSelFilter, 0, 0, 1, 3);
        filter->addLayout(row({ui->rbExportSelFilterTitle, ui->rbExportSelFilterText, nullptr}), 1,
                          0, 1, 3);
        filter->addWidget(ui->lnExportSelFilter, 2, 0, 1, 3);
        filter->addWidget(ui->rbExportSelFilterSeverity, 3, 0);
        filter->addWidget(ui->cbExportSelFilterSeverity, 3, 1, 1, 2);
        filter->addWidget(ui->btExportSelFilter, 4, 0, 1, 2);
        filter->addWidget(ui->btExporttClrFilter, 4, 2);
        filter->setColumnStretch(1, 1);
        setLayoutOf(ui->gbExportSelOptions, filter);

        // The format choices are laid out two to a row.
        setLayoutOf(ui->gbExportFFormat, radioGrid(ui->gbExportFFormat));
        // The file-type pictures are 64 pixels: shown at 32 they stay sharp on
        // a 200 % screen.
        for (QRadioButton *radio : ui->gbExportFFormat->findChildren<QRadioButton *>())
            radio->setIconSize(QSize(32, 32));
        ui->btExportMain->setMinimumHeight(44);
        auto *actions = column({ui->btExportEditSel, ui->btExportSelClr, ui->btExportAllClr,
                                ui->gbExportSelOptions, ui->lbExportFile,
                                row({ui->btExportFile, stretched(ui->lnExportFile, 1)}),
                                ui->btExportMain, nullptr});
        // The casts give the initializer list one element type, because the button and the group
        // box are different classes.
        for (QWidget *widget : {static_cast<QWidget *>(ui->btExportEditSel),
                                static_cast<QWidget *>(ui->gbExportSelOptions)})
            widget->setMinimumWidth(262);
        growing(ui->txtSetAbout, 60);
        auto *right = column({row({actions, stretched(ui->gbExportFFormat, 1)}),
                              row({ui->btSetHelp, nullptr, ui->btSetFeedback}),
                              stretched(ui->txtSetAbout, 1)});
        setLayoutOf(ui->Export, row({stretched(ui->gbExportIssues, 1), right}));
    }

    // -- Notes: the list of notes beside the note, split by the user ----------------
    {
        auto *splitter = new QSplitter(Qt::Horizontal, ui->Notes);
        splitter->setObjectName(QStringLiteral("splNotes"));
        splitter->setChildrenCollapsible(false);
        growing(ui->listNotes, 100);
        // The hint lies over the empty list, in the same cell.
        auto *list = new QGridLayout;
        list->addWidget(ui->listNotes, 0, 0);
        list->addWidget(ui->lbNotesHint, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        ui->lbNotesHint->setContentsMargins(10, 10, 10, 10);
        ui->lbNotesHint->setWordWrap(true);
        ui->lbNotesHint->setMaximumWidth(220);
        pane(splitter, "paneNotesList", list, {ui->listNotes, ui->lbNotesHint});
        growing(ui->txtNotes, 120);
        ui->listNotesAttach->setMinimumHeight(50);
        ui->listNotesAttach->setMaximumHeight(90);
        pane(splitter, "paneNotesNote",
             column({row({ui->lbNotesSection, ui->cbNotesSection, nullptr}),
                     stretched(ui->txtNotes, 1), ui->lbNotesAttach, ui->listNotesAttach}),
             {ui->lbNotesSection, ui->cbNotesSection, ui->txtNotes, ui->lbNotesAttach,
              ui->listNotesAttach});
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        // The list pane keeps its width, and the note takes the added width, starting at 250:1000.
        splitter->setSizes({250, 1000});
        // The splitter takes all height above the button row. The stretch in that row pushes save
        // and delete to the right end.
        setLayoutOf(ui->Notes, column({stretched(splitter, 1),
                                       row({ui->btNotesTemplate, ui->btNotesNew, ui->btNotesPaste,
                                            ui->pushButton, ui->btNotesInsImage,
                                            ui->btNotesAttachFile, ui->btNotesExport, nullptr,
                                            ui->btNotesSave, ui->btNotesDelete})}));
    }

    // Pale backgrounds and black text of the form follow a dark palette.
    coloursDark = themecolours::isDark(QApplication::palette());
    // coloursDark is recorded before the first adaptation, so followPalette only acts on a later
    // change between light and dark.
    themecolours::adaptTree(this, QApplication::palette());
    // The application hears of every new desktop palette, also while this
    // window is hidden and would only learn of it when shown again.
    qApp->installEventFilter(new PaletteWatch(this, [this]() { followPalette(); }));
}

void Scrivane::setUpShortcuts()
{
    QTabWidget *tabs = ui->tabWidget;
    // Ctrl+1 ... Ctrl+9: the tabs in the order they are shown now.
    for (int i = 0; i < tabs->count() && i < 9; ++i) {
        auto *action = new QAction(this);
        action->setObjectName(QStringLiteral("actTab%1").arg(i + 1));
        action->setShortcut(tabKey(i));
        action->setShortcutContext(Qt::WindowShortcut);
        // i is captured by value, so each action keeps its own position.
        connect(action, &QAction::triggered, this, [tabs, i]() { tabs->setCurrentIndex(i); });
        addAction(action);
        tabActions << action;
    }
    showTabShortcuts();
    connect(tabs->tabBar(), &QTabBar::tabMoved, this, [this]() { showTabShortcuts(); });

    // The note editor's own Ctrl+0 ... Ctrl+3 (headings) win while it has the
    // focus; elsewhere they switch tabs.
    // A disabled action would still make the key ambiguous: the tab actions
    // let go of those keys instead.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only the first three tab actions, Ctrl+1 to Ctrl+3, are released while the note text has
        // focus. Clearing the sequence removes the key, and it comes back when focus moves
        // elsewhere.
        const bool inNote = now == ui->txtNotes;
        for (int i = 0; i < tabActions.size() && i < 3; ++i)
            tabActions.at(i)->setShortcut(inNote ? QKeySequence() : tabKey(i));
    });

    // Actions of a page: their keys work while the focus is on that page, so
    // the same standard key (Save) means the page's own save.
    const auto pageKey = [this](QWidget *page, const char *name, const QKeySequence &keys,
                                std::initializer_list<QAbstractButton *> shown,
                                QAbstractButton *button) {
        // The action belongs to the page. With WidgetWithChildrenShortcut its key works only while
        // focus is inside that page, so Import and Export can both bind Open.
        auto *action = new QAction(page);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The button only clicks when enabled, so the key cannot do what the mouse cannot. Using
        // the button as context ends the connection if the button is destroyed.
        connect(action, &QAction::triggered, button, [button]() {
            if (button->isEnabled())
                button->click();
        });
        page->addAction(action);
        for (QAbstractButton *b : shown)
            b->setToolTip(withShortcut(b->toolTip(), keys));
    };
    // Save clicks Update, while both the Add and the Update tooltips show the key.
    pageKey(ui->Editor, "actEditorSave", QKeySequence::Save,
            {ui->btEdtAddIssue, ui->btEdtUpdateIssue}, ui->btEdtUpdateIssue);
    pageKey(ui->Notes, "actNotesSave", QKeySequence::Save, {ui->btNotesSave}, ui->btNotesSave);
    pageKey(ui->Import, "actImportBrowse", QKeySequence::Open, {ui->btImportBrwFile},
            ui->btImportBrwFile);
    pageKey(ui->Import, "actImportParse", QKeySequence(Qt::CTRL | Qt::Key_I), {ui->btImportParse},
            ui->btImportParse);
    pageKey(ui->Import, "actImportCommit", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
            {ui->btImportMain}, ui->btImportMain);
    pageKey(ui->Export, "actExportBrowse", QKeySequence::Open, {ui->btExportFile},
            ui->btExportFile);
    pageKey(ui->Export, "actExport", QKeySequence(Qt::CTRL | Qt::Key_E), {ui->btExportMain},
            ui->btExportMain);
    pageKey(ui->Search, "actSearchRun", QKeySequence(Qt::CTRL | Qt::Key_Return), {ui->btSearchMain},
            ui->btSearchMain);

    // Find, from anywhere: the Search tab with its text chosen.
    auto *find = new QAction(this);
    // The window shortcut context makes Find work from any page.
    find->setObjectName(QStringLiteral("actFind"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this]() {
        ui->tabWidget->setCurrentWidget(ui->Search);
        ui->lnSearchText->setFocus(Qt::ShortcutFocusReason);
        ui->lnSearchText->selectAll();
    });
    addAction(find);
    // An empty tooltip is replaced by a default text before the Find key is appended.
    ui->lnSearchText->setToolTip(withShortcut(ui->lnSearchText->toolTip().isEmpty()
                                                  ? QStringLiteral("Text to search for")
                                                  : ui->lnSearchText->toolTip(),
                                              QKeySequence::Find));
    // Enter in the search text runs the search.
    connect(ui->lnSearchText, &QLineEdit::returnPressed, ui->btSearchMain, &QPushButton::click);
}

// Every tab shows its name. Tabs at positions with an action also show their key, and this runs
// again after a move because the keys follow positions.
void Scrivane::showTabShortcuts()
{
    QTabWidget *tabs = ui->tabWidget;
    for (int i = 0; i < tabs->count(); ++i) {
        const QString name = tabs->tabText(i);
        tabs->setTabToolTip(i, i < tabActions.size() ? withShortcut(name, tabKey(i)) : name);
    }
}

void Scrivane::restoreWindowState()
{
    QSettings settings;
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    // Without a usable saved geometry, 1280x800 is widened to the minimum size hint and then
    // bounded to the available screen. It is widened to the hint again, so the hint wins over a
    // smaller screen. A 1366x768 screen gives 1280x768 when the hint is smaller.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        QSize size = kFirstSize.expandedTo(minimumSizeHint());
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSizeHint());
        resize(size);
    }
    // A splitter that is missing, or has no saved state, keeps the sizes set in setUpWindowLayout.
    const auto restoreSplitter = [&settings](const char *name, QLatin1String key, QWidget *owner) {
        auto *splitter = owner->findChild<QSplitter *>(QLatin1String(name));
        const QByteArray state = settings.value(key).toByteArray();
        if (!splitter || state.isEmpty())
            return;
        // The splitter is not laid out before the window shows: given about
        // its coming width first, it keeps the sizes instead of squeezing
        // them into its default one.
        splitter->resize(owner->window()->width(), splitter->height());
        splitter->restoreState(state);
    };
    restoreSplitter("splViewer", kViewerSplitKey, ui->Viewer);
    restoreSplitter("splNotes", kNotesSplitKey, ui->Notes);
    // The tab by its page's name: tabs can be moved.
    if (QWidget *page = ui->tabWidget->findChild<QWidget *>(settings.value(kTabKey).toString())) {
        // findChild searches all descendants, so a saved name can match a widget inside a page.
        // indexOf then returns -1 and the current tab stays.
        const int index = ui->tabWidget->indexOf(page);
        if (index >= 0)
            ui->tabWidget->setCurrentIndex(index);
    }
}

// Geometry, both splitter states and the current page's object name go under the same keys
// restoreWindowState reads.
void Scrivane::saveWindowState()
{
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    if (auto *splitter = ui->Viewer->findChild<QSplitter *>(QStringLiteral("splViewer")))
        settings.setValue(kViewerSplitKey, splitter->saveState());
    if (auto *splitter = ui->Notes->findChild<QSplitter *>(QStringLiteral("splNotes")))
        settings.setValue(kNotesSplitKey, splitter->saveState());
    if (QWidget *page = ui->tabWidget->currentWidget())
        settings.setValue(kTabKey, page->objectName());
}

// Colours are adapted again only when the palette flips between light and dark. adaptingColours
// stops a palette event raised while style sheets are being rewritten from starting a nested pass.
void Scrivane::followPalette()
{
    const bool dark = themecolours::isDark(QApplication::palette());
    if (adaptingColours || dark == coloursDark)
        return;
    adaptingColours = true;
    coloursDark = dark;
    themecolours::adaptTree(this, QApplication::palette());
    adaptingColours = false;
}

void Scrivane::changeEvent(QEvent *event)
{
    // A window without a palette of its own hears of the desktop's new one
    // as a palette change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        followPalette();
    // The base class still receives every event, palette changes included.
    QMainWindow::changeEvent(event);
}
