#pragma once

#include <QFrame>

namespace sorvane {

class ClickLabel;
class FormContext;

// The home view (Panel7): three pictures centred in the window, two of which lead to
// the lyrics and the search view.
class HomeView : public QFrame
{
    Q_OBJECT
public:
    HomeView(FormContext &form, QWidget *parent);

    void Panel7Resize();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Image2Click();
    void Image3Click();
    void Image4Click();

    FormContext &m_form;
    QWidget *Panel8;
    ClickLabel *Image2, *Image3, *Image4;
};

} // namespace sorvane
