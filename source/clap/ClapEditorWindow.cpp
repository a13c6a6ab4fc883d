/*
 * Holds the processor's editor in a component that always takes the editor's size, so it can sit
 * in the host's window. Scale changes from setHostScale and size changes in the editor itself (via
 * childBoundsChanged) both lead to fitToEditor. Once the window is embedded by embedInto,
 * fitToEditor reports each new size to the host through onResize.
 */
#include "ClapEditorWindow.h"

ClapEditorWindow::ClapEditorWindow (juce::AudioProcessor& p, std::function<void (int, int)> resized)
    : processor (p)
    , onResize (std::move (resized))
{
    editor.reset (processor.createEditorIfNeeded());
    if (editor != nullptr)
        addAndMakeVisible (*editor);
    fitToEditor();
}

ClapEditorWindow::~ClapEditorWindow()
{
    if (editor != nullptr)
    {
        removeChildComponent (editor.get());
        // The processor is told its editor is going away before the unique_ptr deletes it.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    if (isOnDesktop())
        removeFromDesktop();
}

bool ClapEditorWindow::setHostScale (double scale)
{
    if (editor == nullptr || ! std::isfinite (scale) || scale < 0.25 || scale > 8.0)
        return false;
    // When the primary display has a scale of its own (say 2.0), that scale already applies.
    // Returning false keeps the host's factor from multiplying it.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        display != nullptr && ! juce::approximatelyEqual (display->scale, 1.0))
        return false;

    editor->setScaleFactor ((float) scale);
    fitToEditor();
    return true;
}

bool ClapEditorWindow::embedInto (unsigned long x11Window)
{
    if (x11Window == 0 || editor == nullptr)
        return false;
    if (isOnDesktop())
        removeFromDesktop();
    addToDesktop (0, reinterpret_cast<void*> ((juce::pointer_sized_uint) x11Window));
    return isOnDesktop();
}

void ClapEditorWindow::show()
{
    setVisible (true);
    if (editor != nullptr)
        editor->setVisible (true);
}

void ClapEditorWindow::hide() { setVisible (false); }

void ClapEditorWindow::childBoundsChanged (juce::Component*) { fitToEditor(); }

void ClapEditorWindow::fitToEditor()
{
    if (editor == nullptr || fitting)
        return;

    // Moving the editor to 0,0 calls childBoundsChanged again. The flag makes that nested
    // fitToEditor return at once.
    const juce::ScopedValueSetter<bool> guard (fitting, true);
    editor->setTopLeftPosition (0, 0);
    const auto bounds = editor->getBoundsInParent();
    if (bounds.getWidth() == getWidth() && bounds.getHeight() == getHeight())
        return;

    setSize (bounds.getWidth(), bounds.getHeight());
    // Before it is embedded, the host asks for the size itself (get_size).
    if (onResize && isOnDesktop())
        onResize (getWidth(), getHeight());
}
