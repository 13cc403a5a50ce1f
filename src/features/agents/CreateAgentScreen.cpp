/*
 * Lets the user name an agent and give it a face, then creates it and opens its chat; the same
 * form serves a new account's first agent and later ones. The chosen face, an optional design from
 * the studio and the busy flag are the shared state. Handlers change that state and then call
 * _refresh, which brings the widgets in line with it. Creating and picking in the studio are
 * coroutines that check after their await whether the page still exists.
 */
#include "features/agents/CreateAgentScreen.h"

#include "application/WorkspaceController.h"
#include "application/AgentOperations.h"
#include "application/AccountOperations.h"
#include "design/AgentAvatar.h"
#include "design/BusyButton.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/ButtonGlyph.h"
#include "design/ButtonLabel.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "design/AvatarStudio.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {
constexpr int nameLimit = 30;
constexpr double bigFaceSize = 128;
constexpr double faceSize = 64;
constexpr int ringWidth = 3;
// The space between the ring and the face; FaceChoice counts both widths on each side.
constexpr int ringGap = 3;
} // namespace

// One of the four faces: the kind's robot inside a ring that shows the choice.
class CreateAgentScreen::FaceChoice : public QAbstractButton {
public:
    FaceChoice(AvatarKind kind, QWidget *parent) : QAbstractButton(parent), _kind(kind)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Tab gives focus but a click does not, so the faint focus ring doesn't appear just
        // because a face was clicked.
        setFocusPolicy(Qt::TabFocus);
        // Face plus ring and gap on both sides: 64 + 2 * (3 + 3) = 76.
        const int edge = int(faceSize) + 2 * (ringWidth + ringGap);
        setFixedSize(edge, edge);
        setObjectName(QStringLiteral("face-") + enumName(kind));
        // The same in both languages.
        setAccessibleName(QStringLiteral("Avatar ") + enumName(kind));
        auto *avatar = new AgentAvatar(kind, faceSize, std::nullopt, true, std::nullopt, false, this);
        avatar->move(ringWidth + ringGap, ringWidth + ringGap);
        // The avatar covers most of the button; without this it would be the target of the clicks
        // in place of the button.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    AvatarKind kind() const { return _kind; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The avatar is a child and paints itself, so without a choice or focus there is nothing
        // to draw here.
        if (!isChecked() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = themeColor(ColorRole::primary);
        // Focused but not chosen: the same ring at 40 percent, so moving through the faces by
        // keyboard isn't mistaken for choosing one.
        if (!isChecked())
            ring.setAlphaF(0.4);
        painter.setPen(QPen(ring, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on the line it draws. Moving in by half its width, 1.5, makes the ring
        // cover 0 to 3 from the edge, which leaves 3 free before the face at 6.
        const qreal inset = ringWidth / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    AvatarKind _kind;
};

// The route alone tells the two uses apart: the setup route gives the first-agent form with its
// own texts, no back control and a sign-out button.
CreateAgentScreen::CreateAgentScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _firstAgent(match.name == QLatin1String(routes::setup))
{
    setObjectName(_firstAgent ? QStringLiteral("setup-page") : QStringLiteral("create-agent-page"));
    const TypeScale &type = currentTheme().text;
    PageOptions options;
    options.back = _firstAgent ? BackControl::none : BackControl::always;
    options.maximumWidth = 520;
    PageFrame *page = PageFrame::fill(this,
                                      _firstAgent ? Text("Your first agent", "Dein erster Agent")
                                                  : Text("Create new agent", "Neuen Agenten erstellen"),
                                      options);
    // The setup page has no way back, so signing out is offered as the way to leave it. _refresh
    // tests the pointer because the other use has no such button.
    if (_firstAgent) {
        _signOut = new QPushButton;
        _signOut->setObjectName(QStringLiteral("sign-out"));
        setButtonVariant(_signOut, ButtonVariant::text);
        bindText(_signOut, {"Sign out", "Abmelden"});
        bindText(_signOut, {"Sign out", "Abmelden"}, TextSlot::accessibleName);
        connect(_signOut, &QPushButton::clicked, this, [this] { signOut(); });
        page->topBar()->addAction(_signOut);
    }

    ScrollColumn *scroll = page->scroll();
    scroll->setObjectName(QStringLiteral("create-agent-body"));
    QVBoxLayout *column = page->column();

    _bigFace = new AgentAvatar(_face, bigFaceSize, std::nullopt, true, AvatarDesign::defaultFor(_face), false);
    _bigFace->setObjectName(QStringLiteral("agent-face"));
    column->addSpacing(12);
    column->addWidget(_bigFace, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto *heading = new ThemedLabel({}, type.headlineSmall);
    heading->setAlignment(Qt::AlignHCenter);
    bindText(heading, {"What is your agent called?", "Wie heißt dein Agent?"});
    column->addWidget(heading);
    column->addSpacing(8);
    auto *explanation = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant));
    explanation->setAlignment(Qt::AlignHCenter);
    bindText(explanation,
             {"A name and a face are enough. What your agent should help you with and how it sounds, you discuss in "
              "your first conversation.",
              "Name und Gesicht reichen. Wobei dein Agent dir helfen soll und wie er klingt, besprecht ihr im ersten "
              "Gespräch."});
    column->addWidget(explanation);
    column->addSpacing(24);

    auto *nameLabel = new ThemedLabel(QStringLiteral("Name"), type.bodySmall.withColor(ColorRole::onSurfaceVariant));
    column->addWidget(nameLabel);
    column->addSpacing(4);
    _name = new QLineEdit;
    _name->setObjectName(QStringLiteral("agent-name"));
    _name->setAccessibleName(QStringLiteral("Name"));
    limitLength(_name, nameLimit);
    // A new account starts with an empty field; otherwise a name is suggested.
    if (!_firstAgent)
        _name->setText(QStringLiteral("Mika"));
    // Connected after the suggested name is set: that setText would otherwise call _refresh before
    // the studio and create buttons exist.
    connect(_name, &QLineEdit::textChanged, this, [this] { _refresh(); });
    column->addWidget(_name);
    column->addSpacing(28);

    auto *faceTitle = new ThemedLabel({}, type.titleMedium);
    bindText(faceTitle, {"A face for your agent", "Ein Gesicht für deinen Agenten"});
    column->addWidget(faceTitle);
    column->addSpacing(12);
    auto *faces = new QHBoxLayout;
    faces->setSpacing(8);
    // One button for each kind in the enum. A stretch before each and one after the last spread
    // them evenly over the width.
    for (AvatarKind kind : enumValues<AvatarKind>()) {
        auto *choice = new FaceChoice(kind, scroll->columnWidget());
        connect(choice, &QAbstractButton::clicked, this, [this, kind] { _choose(kind); });
        _faces << choice;
        faces->addStretch(1);
        faces->addWidget(choice);
    }
    faces->addStretch(1);
    column->addLayout(faces);
    column->addSpacing(16);

    _studio = new QPushButton;
    _studio->setObjectName(QStringLiteral("open-studio"));
    setButtonVariant(_studio, ButtonVariant::text);
    setButtonGlyph(_studio, QStringLiteral("face"), 18, ColorRole::primary);
    connect(_studio, &QPushButton::clicked, this, [this] { pickInStudio(); });
    column->addWidget(_studio, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *footnote = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant));
    footnote->setAlignment(Qt::AlignHCenter);
    bindText(footnote, {"Your agent is saved in your account. It introduces itself in the chat and sets itself up "
                        "together with you.",
                        "Dein Agent wird in deinem Konto gespeichert. Er stellt sich im Chat vor und richtet sich mit "
                        "dir gemeinsam ein."});
    column->addWidget(footnote);
    column->addStretch(1);

    // Below the scrolling part, always in view.
    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 12, 24, 20);
    _create = new BusyButton(QStringLiteral("auto_awesome"),
                             _firstAgent ? Text("Create agent & open chat", "Agent erstellen & Chat öffnen")
                                         : Text("Create agent", "Agent erstellen"),
                             footer);
    _create->setObjectName(QStringLiteral("create-agent"));
    _create->setMaximumWidth(520);
    connect(_create, &QPushButton::clicked, this, [this] { create(); });
    footerRow->addWidget(_create);
    page->setFooter(footer);

    onLanguageChange(this, [this] { _refresh(); });
}

CreateAgentScreen::~CreateAgentScreen() = default;

void CreateAgentScreen::_choose(AvatarKind face)
{
    // A face of its own replaces whatever the studio gave.
    _face = face;
    _pick.reset();
    _refresh();
}

void CreateAgentScreen::_refresh()
{
    // A design from the studio wins over the standard look of the chosen kind.
    _bigFace->setDesign(_pick ? _pick->design : AvatarDesign::defaultFor(_face));
    for (FaceChoice *choice : _faces) {
        // Clicking a checkable button flips its state by itself, so a click on the face already
        // chosen would uncheck it. Setting the state from _face puts that right.
        choice->setChecked(choice->kind() == _face);
        choice->update();
    }
    _studio->setText(_pick ? buttonLabel(QStringLiteral("Studio: ") + _pick->name)
                           : tx("Design in the avatar studio", "Im Avatar-Studio gestalten"));
    _studio->setEnabled(!_busy);
    if (_signOut)
        _signOut->setEnabled(!_busy);
    _create->setBusy(_busy);
    // A name of spaces alone counts as empty and keeps the button disabled.
    _create->setEnabled(!_busy && !_name->text().trimmed().isEmpty());
}

QCoro::Task<void> CreateAgentScreen::create()
{
    // Repeats the conditions under which _refresh enables the button, so a call that doesn't come
    // from the button is held to them too.
    if (_busy || _name->text().trimmed().isEmpty())
        co_return;
    QPointer<CreateAgentScreen> self(this);
    // Set before the first await, so a second call during the request ends at the check above.
    _busy = true;
    _refresh();
    const QString name = _name->text();
    const AvatarKind face = _pick ? _pick->design.base : _face;
    // Name, face and design are copied for the call, which then creates what was chosen at this
    // moment and doesn't read from the page.
    const std::optional<AvatarPreset> pick = _pick;
    std::function<QCoro::Task<QString>(WorkspaceController &)> call =
        [name, face, pick](WorkspaceController &workspace) { return AgentOperations::of(workspace).createAgent(name, face, pick); };
    const std::optional<QString> createdId = co_await runActionFor(this, _app.workspace, std::move(call));
    if (!self)
        co_return;
    // The form stays busy on success, because the user is on the way to the new chat and a second
    // agent must not be created meanwhile.
    if (createdId) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::chat(*createdId));
        co_return;
    }
    // No id means that nothing was created: the form opens again with the name and the face as
    // they were, ready for another try.
    _busy = false;
    _refresh();
}

// Opens the studio in its picking mode and waits for the result. Coming back without one leaves
// the earlier face and design as they are.
QCoro::Task<void> CreateAgentScreen::pickInStudio()
{
    if (_busy)
        co_return;
    QPointer<CreateAgentScreen> self(this);
    StudioQuery query;
    query.pick = true;
    const QString location = avatarLibraryLocation(query);
    const std::optional<AvatarPreset> picked = co_await pushStudioPage(this, location);
    if (!self || !picked)
        co_return;
    _pick = picked;
    // Keeps the ring on the kind that the design is built on, so the row of faces agrees with the
    // big one.
    _face = picked->design.base;
    _refresh();
}

// Needs no QPointer, since nothing of the page is used after the await. While an agent is being
// created it does nothing.
QCoro::Task<void> CreateAgentScreen::signOut()
{
    if (_busy)
        co_return;
    ControllerCall call = [](WorkspaceController &workspace) { return AccountOperations::of(workspace).signOut(); };
    co_await runAction(this, _app.workspace, std::move(call));
}

} // namespace halvo
