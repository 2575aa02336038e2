#pragma once
// Screen readers see the skinned controls through Qt's accessibility layer. The controls are
// painted widgets, so Qt alone would report each as a nameless, roleless pane; the factory
// installed here answers for every CSkinCtrl instead:
//   "Button"          push button: name, pressed state, the press action (a click)
//   "Check"           checkable button (mute, play/pause): checked state, press and toggle
//   "Slider"          slider: the value interface (position, 0..maximum), increase/decrease
//   "String"          static text: the owner's name for it, the shown text as its value
//   "Screen", "List", "Sizer"  a graphic, a pane and a splitter (the list view inside the
//                     playlist is Qt's own readable list)
// The name is the accessible name the owner set (QWidget::setAccessibleName), else the tooltip.
// CSkinCtrl's constructor installs the factory, so nothing else has to remember to.
// Threads: user-interface thread only, as the controls.
void InstallSkinAccessibility();
