<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>Fortnite · larch</title>
  <link rel="stylesheet" href="/static/css/site.css">
</head>
<body>
  <header class="masthead">
    <a class="brand" href="/">larch</a>
    <nav>
      <a href="/">Home</a>
      <a href="/fortnite" aria-current="page">Fortnite</a>
    </nav>
  </header>
  <main>
    <section class="hero">
      <h1>Fort and nite</h1>
      <p>Two words that name each other, and one that says hello.</p>
    </section>
    <section class="cards">
      <article class="card">
        <h2>fort</h2>
        <p id="fort">{{.fort}}</p>
      </article>
      <article class="card">
        <h2>nite</h2>
        <p id="nite">{{.nite}}</p>
      </article>
      <article class="card">
        <h2>testarray</h2>
        <p id="testarray">{{.testarray}}</p>
      </article>
    </section>
    <p class="route">Matched route: <code>{{.RouterPattern}}</code> · <a href="/">back home</a></p>
  </main>
  <footer>Rendered by larch from <code>views/fortnite.tpl</code>.</footer>
</body>
</html>
