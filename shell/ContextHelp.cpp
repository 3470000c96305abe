/*
 * Shows the manual's pages from a compiled help file inside the program. HelpBrowser answers every
 * "help:" URL by reading that path from the file through chmlib, and HelpViewer adds back, forward
 * and contents buttons around it. A single viewer is kept in a function-static QPointer, which
 * becomes null when the viewer is destroyed. show() reparents that viewer to the window F1 was
 * pressed in, opens the help file again when it is not open or its path changed, and picks the
 * page with pageFor.
 */
#include "ContextHelp.h"

#include "AppInfo.h"
#include "TitleBar.h"
#include "WindowSetup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <chm_lib.h>
#include <memory>
#include <optional>

namespace ContextHelp {

namespace {

// URLs of this scheme are served by HelpBrowser::loadResource from the help file; all others go to
// QTextBrowser's own loading.
const QString scheme = QStringLiteral("help");
const QString firstPage = QStringLiteral("index.html");

struct ChmClose {
    // Lets the unique_ptr close the help file whenever it is reset or destroyed.
    void operator()(chmFile *file) const { chm_close(file); }
};
using Chm = std::unique_ptr<chmFile, ChmClose>;

// The pages of a compiled help file, read from it as they are asked for.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget *parent) : QTextBrowser(parent) { setOpenExternalLinks(true); }

    // Opens the help file; false (and nothing open) when it is missing or no help file.
    bool open(const QString &file) {
        // The old file is closed first, so a failed open leaves nothing open; the name is kept
        // even then for the missing-page text.
        chm_.reset();
        fileName_ = file;
        if (!QFileInfo(file).isFile())
            return false;
        chm_.reset(chm_open(QFile::encodeName(file).constData()));
        return bool(chm_);
    }
    bool isOpen() const { return bool(chm_); }
    QString fileName() const { return fileName_; }

    // A missing HTML page becomes a generated page that explains why, and other missing resources
    // (images) come back empty. Pages and style sheets are returned as text and everything else as
    // raw bytes.
    QVariant loadResource(int type, const QUrl &name) override {
        if (name.scheme() != scheme)
            return QTextBrowser::loadResource(type, name);
        const std::optional<QByteArray> bytes = read(name.path());
        if (!bytes) {
            if (type == QTextDocument::HtmlResource)
                return missingPage(name.path());
            return {};
        }
        if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(*bytes); // the pages are UTF-8 and say so
        return *bytes;
    }

private:
    std::optional<QByteArray> read(const QString &path) const {
        if (!chm_)
            return std::nullopt;
        // The lookup inside the help file needs a leading slash, so "sale.html" becomes
        // "/sale.html".
        const QByteArray inFile =
            (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path).toUtf8();
        chmUnitInfo unit{};
        if (chm_resolve_object(chm_.get(), inFile.constData(), &unit) != CHM_RESOLVE_SUCCESS)
            return std::nullopt;
        QByteArray bytes(qsizetype(unit.length), Qt::Uninitialized);
        const LONGINT64 got = chm_retrieve_object(
            chm_.get(), &unit, reinterpret_cast<unsigned char *>(bytes.data()), 0, unit.length);
        // A failed or short read counts as a missing object, so a partly read page is never shown.
        if (got < 0 || LONGUINT64(got) != unit.length)
            return std::nullopt;
        return bytes;
    }

    QString missingPage(const QString &path) const {
        // With the file open, only this page is missing; with no file open, the whole help file is
        // missing or is not a help file.
        const QString reason =
            chm_ ? QStringLiteral("帮助文件中没有这一页（%1）。").arg(path.toHtmlEscaped())
                 : QStringLiteral("找不到帮助文件“%1”，或者它不是帮助文件。")
                       .arg(QDir::toNativeSeparators(fileName_).toHtmlEscaped());
        return QStringLiteral("<html><head><title>使用帮助</title></head><body><p>%1</p>"
                              "</body></html>")
            .arg(reason);
    }

    Chm chm_;
    QString fileName_;
};

// The window of the manual: 后退, 前进, 目录 above the page.
class HelpViewer : public QWidget {
public:
    explicit HelpViewer(QWidget *parent) : QWidget(parent, Qt::Window) {
        setObjectName(QStringLiteral("HelpViewer"));
        setWindowTitle(QStringLiteral("使用帮助"));
        browser_ = new HelpBrowser(this);
        browser_->setObjectName(QStringLiteral("HelpBrowser"));
        auto *back = button(QStringLiteral("后退"));
        auto *forward = button(QStringLiteral("前进"));
        auto *contents = button(QStringLiteral("目录"));
        back->setEnabled(false);
        forward->setEnabled(false);
        connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
        connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
        connect(contents, &QToolButton::clicked, this, [this] { showPage(firstPage); });
        // The back and forward buttons follow the browser's history; both start disabled because
        // the history starts empty.
        connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
        connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
        connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
            const QString title = browser_->documentTitle();
            // The window title takes the page's own title, and the title bar is repainted so it
            // shows the new one.
            setWindowTitle(title.isEmpty() ? QStringLiteral("使用帮助")
                                           : QStringLiteral("使用帮助 - ") + title);
            if (auto *bar = findChild<TitleBar *>())
                bar->update();
        });

        auto *buttons = new QHBoxLayout;
        for (QToolButton *b : {back, forward, contents})
            buttons->addWidget(b);
        buttons->addStretch();
        auto *layout = new QVBoxLayout(this);
        constexpr int titleHeight = 30;
        // The top margin leaves the 30 pixels of the title bar plus 4 above the buttons.
        layout->setContentsMargins(6, titleHeight + 4, 6, 6);
        layout->addLayout(buttons);
        layout->addWidget(browser_, 1);
        setupSizeableWindow(this, 760, 540);
    }

    HelpBrowser *browser() const { return browser_; }

    // Shows a page; `reload` reads it again from the file when it is shown already.
    void showPage(const QString &page, bool reload = false) {
        // For example "records.html#closing" becomes "help:/records.html#closing", with the
        // fragment "closing".
        const QUrl url(scheme + QStringLiteral(":/") + page);
        // The comparison includes the fragment, so a different part of the same page also loads
        // anew. When the URL is already shown, reload reads it from the file again; without
        // reload, a fragment scrolls back to its anchor and a URL without one is left alone.
        if (browser_->source() != url) {
            browser_->setSource(url);
        } else if (reload) {
            browser_->reload();
        } else if (url.hasFragment()) {
            browser_->scrollToAnchor(url.fragment());
        }
    }

private:
    QToolButton *button(const QString &text) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setAutoRaise(true);
        return b;
    }

    HelpBrowser *browser_ = nullptr;
};

QPointer<HelpViewer> &theViewer() {
    // The viewer's parent is the window it helps with, so the QPointer clears when that window
    // deletes it.
    static QPointer<HelpViewer> viewer;
    return viewer;
}

} // namespace

QString pageFor(const QWidget *window) {
    // The windows by their class, each with the page (and part) that describes it.
    static const std::pair<const char *, const char *> pages[] = {
        {"TMainForm", "sale.html"},           {"TLoginForm", "login.html"},
        {"TXstjForm", "records.html"},        {"TXscxForm", "records.html"},
        {"TXsmxForm", "records.html#detail"}, {"TRjForm", "records.html#closing"},
        {"TXtForm", "settings.html"},         {"TYhtjForm", "settings.html#users"},
        {"TYhxgForm", "settings.html#users"}, {"TSptjForm", "settings.html#goods"},
        {"TSpxgForm", "settings.html#goods"}, {"TQxsmForm", "login.html#permissions"},
        {"TDy58Form", "print.html"},          {"TDy76Form", "print.html"},
    };
    // Walks from the window up through its parents and answers for the first one that inherits a
    // listed class, subclasses included. For example, a box inside a TRjForm gives
    // "records.html#closing"; a chain with no listed class gives index.html.
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        for (const auto &[className, page] : pages) {
            if (w->inherits(className))
                return QString::fromLatin1(page);
        }
    }
    return firstPage;
}

QWidget *windowAtHand(QWidget *fallback) {
    // The viewer, in front of a modal window, is at hand when it is the active one.
    QWidget *active = QApplication::activeWindow();
    // A focused child of the viewer counts as the viewer too, so F1 there stays with the manual.
    if (active && theViewer() && (active == theViewer() || theViewer()->isAncestorOf(active)))
        return active;
    // Next comes the modal window in front, which can differ from the active window.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return active ? active : fallback;
}

void show(QWidget *window, const QString &dataDirectory) {
    if (!window)
        return;
    QPointer<HelpViewer> &viewer = theViewer();
    // F1 in the viewer itself: it stays on its page.
    const bool inViewer = viewer && (window == viewer || viewer->isAncestorOf(window));
    // The viewer belongs to the window it helps with: a window that is modal keeps
    // every other window from input, but not its own children.
    QWidget *owner = inViewer ? viewer->parentWidget() : window->window();
    if (!viewer) {
        viewer = new HelpViewer(owner);
    } else if (viewer->parentWidget() != owner) {
        const QRect where = viewer->geometry();
        viewer->setParent(owner, viewer->windowFlags());
        viewer->setGeometry(where);
    }
    HelpBrowser *browser = viewer->browser();
    const QString file = QDir(dataDirectory).filePath(QString::fromUtf8(AppInfo::helpFile));
    // The file is looked for again until it opens (it may be copied in meanwhile).
    const bool reopened = !browser->isOpen() || browser->fileName() != file;
    if (reopened) {
        browser->open(file);
        // The history is cleared so that back never returns to pages of a previous file.
        browser->clearHistory();
    }
    // Inside the viewer, without a reopened file, the page shown stays. A reopened file passes
    // reload, so a page with the same URL is read from the new file.
    if (reopened || !inViewer)
        viewer->showPage(pageFor(window), reopened);
    // showNormal brings back a minimized viewer before it is raised and focused.
    viewer->showNormal();
    viewer->raise();
    viewer->activateWindow();
}

QWidget *viewer() {
    return theViewer();
}

QUrl shownPage() {
    return theViewer() ? theViewer()->browser()->source() : QUrl();
}

QString shownTitle() {
    return theViewer() ? theViewer()->browser()->documentTitle() : QString();
}

} // namespace ContextHelp
