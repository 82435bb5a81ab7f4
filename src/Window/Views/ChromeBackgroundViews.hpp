#pragma once

#include <QWidget>

namespace orvan {

// The backdrops behind the window chrome. None of them takes the mouse.
// Each paints with an opacity of its own (set by whoever fades the chrome);
// a backdrop's parts take the opacity of the backdrop.

// Where the system would blur what lies behind the chrome. This platform
// has no such blur: with `controls.usesSystemBackgroundBlur` on (read when
// the view is made) it darkens instead, with black at half opacity;
// otherwise it shows nothing.
class ChromeBackgroundBlurView final : public QWidget {
public:
    explicit ChromeBackgroundBlurView(QWidget* parent = nullptr);

    bool showsSystemBlur() const { return showsSystemBlur_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsSystemBlur_;
    double opacity_ = 1;
};

// A black gradient from the top edge's opacity to the bottom edge's.
class ChromeBackgroundGradientView final : public QWidget {
public:
    ChromeBackgroundGradientView(double topAlpha, double bottomAlpha, QWidget* parent = nullptr);

    double topAlpha() const { return topAlpha_; }
    double bottomAlpha() const { return bottomAlpha_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double topAlpha_;
    double bottomAlpha_;
    double opacity_ = 1;
};

// The backdrop behind the title strip: the blur under a gradient from
// `controls.backgroundTopAlpha` at the top to `controls.backgroundBottomAlpha`
// at the bottom. Its owner places it and decides when it shows.
class TitlebarBackgroundView final : public QWidget {
public:
    explicit TitlebarBackgroundView(QWidget* parent = nullptr);

    ChromeBackgroundBlurView& blurView() const { return *blurView_; }
    ChromeBackgroundGradientView& gradientView() const { return *gradientView_; }
    void setOpacity(double opacity);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ChromeBackgroundBlurView* blurView_;
    ChromeBackgroundGradientView* gradientView_;
};

} // namespace orvan
