<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>larch · a small web framework</title>
  <link rel="stylesheet" href="/static/css/site.css">
</head>
<body>
  <header class="masthead">
    <a class="brand" href="/">larch</a>
    <nav>
      <a href="/" aria-current="page">Home</a>
      <a href="/fortnite">Fortnite</a>
    </nav>
  </header>
  <main>
    <section class="hero">
      <h1>Welcome to larch</h1>
      <p>A C++20 web framework with routes, controllers, contextually escaped templates,
        static files and a console log, serving this very page.</p>
    </section>
    <section class="cards">
      <article class="card">
        <h2>Website</h2>
        <p><a href="https://{{.Website}}">{{.Website}}</a></p>
      </article>
      <article class="card">
        <h2>Email</h2>
        <p><a href="mailto:{{.Email}}">{{.Email}}</a></p>
      </article>
      <article class="card">
        <h2>Route</h2>
        <p>This page answered the route <code id="pattern">{{.RouterPattern}}</code>.</p>
      </article>
    </section>
  </main>
  <footer>Rendered by larch from <code>views/index.tpl</code>.</footer>
</body>
</html>
